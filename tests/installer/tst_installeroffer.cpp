// When the installer offers the move, what the offer says, and the
// "Don't ask again" flag; once with the real alerts on screen.

#include "installer/BundleFixture.h"
#include "installer/RecordingDesktop.h"
#include "installer/TestFiles.h"
#include "main/ApplicationIdentity.h"
#include "main/installer/Installer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// The tests read the stored flag back under this key, so it has to stay the same as the one the
// installer writes.
const QString flagKey = QStringLiteral("DontAskToMoveToApplications");
// A colour no stock alert icon is likely to have at its centre, so finding it there shows that the
// alert took the window icon.
const QColor iconColour(200, 30, 140);

QString home()
{
    return QDir::homePath();
}

// The expected wording in full, with the bare folder name put in: "Apps" gives "It's running from
// Apps. Moving it ...". The tests compare the whole string, so a change to the installer's text
// must be made here too.
QString offerText(const QString &folder)
{
    return QStringLiteral("It's running from ") + folder +
           QStringLiteral(
               ". Moving it keeps it working after you clear out your downloads and lets it open at login.");
}

// Answers the alerts and the end of the instance into a log, in order.
struct Answers {
    // Tests also hand this list to RecordingDesktop, which puts "activate" and "offer: ..." in one
    // sequence.
    QStringList log;
    Installer::OfferAnswer answer;

    // The callbacks hold this object's address, so it must stay in place while the result is in
    // use. They read the answer only when called, so a test may set it after taking the callbacks.
    Installer::Ui ui()
    {
        Installer::Ui result;
        result.offer = [this](platform::Desktop &, const QString &text) {
            log.append(QStringLiteral("offer: ") + text);
            return answer;
        };
        result.error = [this](platform::Desktop &, const QString &text) {
            log.append(QStringLiteral("error: ") + text);
        };
        // Only noted, so the test process lives on after a move and can check what the move left
        // behind.
        result.terminate = [this] {
            log.append(QStringLiteral("terminate"));
        };
        return result;
    }
};

// What a real alert showed before it was answered.
struct SeenAlert {
    // Tells an alert that never came from one whose texts were empty.
    bool shown = false;
    QString text;
    QString informativeText;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    bool hasCheckBox = false;
    QString checkBoxText;
    // Stays invalid when the alert has no icon, and so can't equal iconColour.
    QColor iconCentre;
};

// Runs act on the next modal alert once it is on screen and has the
// keyboard, as a person answers it: shown is not yet active, and on a busy
// machine a key typed in between went nowhere. Gives up after ten seconds,
// so a missing alert fails the test instead of answering a later one.
void onNextAlert(std::function<void(QMessageBox &)> act)
{
    // This function returns before the alert exists. The timer therefore belongs to the
    // application, and it fires inside the alert's own event loop while the call under test is
    // blocked there.
    auto *timer = new QTimer(qApp);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, act = std::move(act)] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->isActiveWindow()) {
            // Only ticks without a ready alert count. At 20 ms each, 500 of them make the ten
            // seconds, and the next one removes the timer.
            if (++*ticks > 500)
                timer->deleteLater();
            return;
        }
        // Deferred deletion, because the timer's connection owns this lambda and the act in it,
        // and both must live until act returns.
        timer->deleteLater();
        act(*box);
    });
    timer->start(20);
}

// Answers the next modal alert as a user would: ticks its check box when
// asked and clicks the button with this text (or the only button when the
// text is empty).
void answerNextAlert(SeenAlert &seen, const QString &button, bool tick)
{
    // The button text and the tick are copied because the caller's arguments may be gone when the
    // alert opens. The result is held by reference, so it must outlive the alert.
    onNextAlert([&seen, button, tick](QMessageBox &box) {
        seen.shown = true;
        seen.text = box.text();
        seen.informativeText = box.informativeText();
        for (QAbstractButton *each : box.buttons())
            seen.buttons.append(each->text());
        seen.defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
        seen.escapeButton = box.escapeButton() ? box.escapeButton()->text() : QString();
        seen.hasCheckBox = box.checkBox() != nullptr;
        if (box.checkBox()) {
            seen.checkBoxText = box.checkBox()->text();
            // The box has to be ticked before a button is clicked, since that click closes the
            // alert.
            if (tick)
                box.checkBox()->click();
        }
        const QImage icon = box.iconPixmap().toImage();
        // The test icon is one flat colour, so the centre pixel is the same at whatever size the
        // alert draws it; a 64 by 64 image is read at 32, 32.
        seen.iconCentre = icon.isNull() ? QColor() : icon.pixelColor(icon.width() / 2, icon.height() / 2);
        for (QAbstractButton *each : box.buttons()) {
            // An empty text matches only a lone button. With two buttons it matches neither, and
            // the alert is rejected below.
            if (each->text() == button || (button.isEmpty() && box.buttons().size() == 1)) {
                each->click();
                return;
            }
        }
        // Without a matching button the alert is still closed, so the call that opened it returns
        // and the test can go on to its checks.
        box.reject();
    });
}

// The alert's buttons as they stand on screen, from left to right.
QStringList buttonsLeftToRight(QMessageBox &box)
{
    QList<QAbstractButton *> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [&box](QAbstractButton *a, QAbstractButton *b) {
        // A button's own position is relative to its parent widget, so both are mapped into the
        // alert before their left edges are compared. The list from buttons() need not follow the
        // order on screen.
        return a->mapTo(&box, QPoint()).x() < b->mapTo(&box, QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton *each : buttons)
        texts.append(each->text());
    return texts;
}

// A desktop's order for dialog buttons, as its style tells Qt.
class ButtonLayoutStyle : public QProxyStyle {
public:
    // Fusion is the fixed base, so apart from the button order the look doesn't depend on the
    // desktop the test runs on. The proxy style takes ownership of it.
    explicit ButtonLayoutStyle(int layout)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), layout_(layout)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        return hint == SH_DialogButtonLayout ? layout_ : QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int layout_;
};

} // namespace

// Each test gives the installer a made-up starting place through TestFiles, first with scripted
// answers and later with the real alerts. Copies really happen under the home folder, and init
// deletes folders there and clears the settings, so HOME must point to a folder made for the test.
class InstallerOfferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before init, whose QSettings() finds its storage by the application's
        // organisation and name.
        setApplicationIdentity();
        QPixmap icon(64, 64);
        icon.fill(iconColour);
        QApplication::setWindowIcon(QIcon(icon));
    }

    void init()
    {
        // Runs before every data row, so a flag stored by one row can't silence the offer in the
        // next.
        QSettings().clear();
        QSettings().sync();
        // With both folders gone, an Applications folder found after a row was made by that row. A
        // folder that doesn't exist is no error here.
        for (const QString &folder : {QStringLiteral("/Applications"), QStringLiteral("/Downloads")})
            QDir(home() + folder).removeRecursively();
    }

    void offersOnlyFromAVolumeOrDownloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("systemInstall");
        QTest::addColumn<bool>("downloadsIsHome");
        QTest::addColumn<QString>("folderNamed"); // empty: no offer

        const QString media = fakeRoots()[0];
        const QString runMedia = fakeRoots()[1];
        const QString downloads = home() + QStringLiteral("/Downloads");
        // The offer names the folder that directly holds the bundle, not the volume: the next row
        // expects "Folder", not "Disk".
        QTest::newRow("top of a volume") << media + "user/QUELLPAD/Quellpad" << false << false << "QUELLPAD";
        QTest::newRow("subfolder of a volume")
            << runMedia + "user/Disk/Folder/Quellpad-x86_64.AppImage" << false << false << "Folder";
        QTest::newRow("Downloads") << downloads + "/Quellpad" << false << false << "Downloads";
        QTest::newRow("subfolder of Downloads") << downloads + "/Apps/Quellpad" << false << false << "Apps";
        QTest::newRow("~/Applications") << home() + "/Applications/Quellpad" << false << false << "";
        QTest::newRow("other folder of home") << home() + "/Tools/Quellpad" << false << false << "";
        QTest::newRow("system install") << QStringLiteral("/usr/bin/quellpad") << true << false << "";
        // The same place would bring an offer for a bundle; being a system install rules it out.
        QTest::newRow("installed executable in Downloads") << downloads + "/quellpad" << true << false << "";
        // A near miss: the path starts with ".../mnt/media" but not with ".../mnt/media/", so the
        // root's closing slash decides. The rows after it try the same for the second root, for
        // Downloads and for upper and lower case.
        QTest::newRow("/mediaArchive") << mountBase() + "/mediaArchive/Quellpad" << false << false << "";
        QTest::newRow("/run/media without slash")
            << mountBase() + "/run/mediaX/Quellpad" << false << false << "";
        QTest::newRow("DownloadsOld") << home() + "/DownloadsOld/Quellpad" << false << false << "";
        QTest::newRow("other case") << home() + "/downloads/Quellpad" << false << false << "";
        // Here the download folder is the home folder itself, so the text names the home folder's
        // last path part.
        QTest::newRow("download folder is home")
            << home() + "/Quellpad" << false << true << QFileInfo(home()).fileName();
        // ~/Applications lies inside the download folder in this row, yet there must be no offer,
        // or a program already moved would be asked to move again.
        QTest::newRow("download folder is home, in ~/Applications")
            << home() + "/Applications/Quellpad" << false << true << "";
    }

    void offersOnlyFromAVolumeOrDownloads()
    {
        QFETCH(QString, path);
        QFETCH(bool, systemInstall);
        QFETCH(bool, downloadsIsHome);
        QFETCH(QString, folderNamed);

        TestFiles files;
        // Nothing is written at this path; the row tests only the path and the system install
        // mark.
        files.runningFrom = {path, systemInstall};
        files.roots = fakeRoots();
        if (downloadsIsHome)
            files.downloads = home();
        Answers answers;
        RecordingDesktop desktop(answers.log);
        answers.answer = {false, false};

        // False comes back both when no offer is made and when it is declined, so only the log
        // below tells the two apart.
        QVERIFY(!Installer::offerToMoveIfNeeded(files, desktop, answers.ui()));
        if (folderNamed.isEmpty()) {
            QCOMPARE(answers.log, QStringList());
        } else {
            QCOMPARE(answers.log,
                     QStringList({QStringLiteral("activate"), "offer: " + offerText(folderNamed)}));
        }
        QVERIFY(files.started.isEmpty());
        // Declining must not leave even an empty Applications folder.
        QVERIFY(!QFileInfo::exists(home() + QStringLiteral("/Applications")));
    }

    void dontAskAgainIsStoredWithEitherAnswer_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("tick");

        QTest::newRow("Not Now, ticked") << false << true;
        QTest::newRow("Move to Applications, ticked") << true << true;
        QTest::newRow("Not Now, not ticked") << false << false;
    }

    void dontAskAgainIsStoredWithEitherAnswer()
    {
        QFETCH(bool, move);
        QFETCH(bool, tick);

        const QString source = home() + QStringLiteral("/Downloads/Quellpad");
        // The bundle has to be on disk this time, because the accepted row really copies it.
        QVERIFY(writeFolderBundle(source, "program"));
        TestFiles files;
        files.runningFrom = {source, false};
        Answers answers;
        RecordingDesktop desktop(answers.log);
        answers.answer = {move, tick};

        QCOMPARE(Installer::offerToMoveIfNeeded(files, desktop, answers.ui()), move);
        // An unticked box must leave no key at all; value() alone couldn't tell that from a stored
        // false.
        QCOMPARE(QSettings().contains(flagKey), tick);
        QCOMPARE(QSettings().value(flagKey, false).toBool(), tick);
        QCOMPARE(QFileInfo::exists(home() + QStringLiteral("/Applications/Quellpad/quellpad")), move);
        QCOMPARE(files.started.size(), move ? 1 : 0);

        // The next launch from the same place.
        answers.log.clear();
        files.started.clear();
        // The program still claims to run from Downloads, even after a move, so only the stored
        // flag can hold the offer back: none for the ticked rows, one for the unticked row.
        QVERIFY(!Installer::offerToMoveIfNeeded(files, desktop, answers.ui()));
        QCOMPARE(answers.log.filter(QStringLiteral("offer: ")).size(), tick ? 0 : 1);
    }

    void realOfferAlert_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("tick");

        QTest::newRow("Not Now with Don't ask again") << QStringLiteral("Not Now") << true;
        QTest::newRow("Move to Applications") << QStringLiteral("Move to Applications") << false;
    }

    void realOfferAlert()
    {
        QFETCH(QString, button);
        QFETCH(bool, tick);

        const QString source = home() + QStringLiteral("/Downloads/Apps/Quellpad");
        QVERIFY(writeFolderBundle(source, "program"));
        TestFiles files;
        files.runningFrom = {source, false};
        QStringList log;
        RecordingDesktop desktop(log);
        Installer::Ui ui; // the real alerts
        // The only callback replaced, so an accepted move is noted in the log and the checks after
        // it still run.
        ui.terminate = [&log] {
            log.append(QStringLiteral("terminate"));
        };
        SeenAlert seen;
        // Must be set up before the call below, which doesn't return until the alert has been
        // answered.
        answerNextAlert(seen, button, tick);

        const bool moved = Installer::offerToMoveIfNeeded(files, desktop, ui);

        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Move Quellpad to your Applications folder?"));
        QCOMPARE(seen.informativeText, offerText(QStringLiteral("Apps")));
        // Checked without regard to order, which depends on the desktop's style;
        // offerButtonsKeepTheirOrder covers that.
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(QStringLiteral("Move to Applications")));
        QVERIFY(seen.buttons.contains(QStringLiteral("Not Now")));
        QCOMPARE(seen.defaultButton, QStringLiteral("Move to Applications"));
        QCOMPARE(seen.escapeButton, QStringLiteral("Not Now"));
        QVERIFY(seen.hasCheckBox);
        QCOMPARE(seen.checkBoxText, QStringLiteral("Don't ask again"));
        QCOMPARE(seen.iconCentre, iconColour);

        const bool choseMove = button == QStringLiteral("Move to Applications");
        QCOMPARE(moved, choseMove);
        QCOMPARE(QSettings().value(flagKey, false).toBool(), tick);
        // The alert itself comes to the front once shown.
        QCOMPARE(log, choseMove ? QStringList({QStringLiteral("activate"), QStringLiteral("bringToFront"),
                                               QStringLiteral("terminate")})
                                : QStringList({QStringLiteral("activate"), QStringLiteral("bringToFront")}));
        QCOMPARE(QFileInfo::exists(home() + QStringLiteral("/Applications/Quellpad/quellpad")), choseMove);
    }

    // "Move to Applications" first and answering Return, "Not Now" second
    // and answering Escape, whichever order the desktop gives dialog buttons.
    void offerButtonsKeepTheirOrder_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("move");

        const QList<std::pair<const char *, QDialogButtonBox::ButtonLayout>> layouts{
            {"Windows", QDialogButtonBox::WinLayout},
            {"macOS", QDialogButtonBox::MacLayout},
            {"KDE", QDialogButtonBox::KdeLayout},
            {"GNOME", QDialogButtonBox::GnomeLayout},
            {"Android", QDialogButtonBox::AndroidLayout}};
        for (const auto &[name, layout] : layouts) {
            // Two rows for each of the five layouts, ten in all.
            QTest::addRow("%s, Return", name) << int(layout) << int(Qt::Key_Return) << true;
            QTest::addRow("%s, Escape", name) << int(layout) << int(Qt::Key_Escape) << false;
        }
    }

    void offerButtonsKeepTheirOrder()
    {
        QFETCH(int, layout);
        QFETCH(int, key);
        QFETCH(bool, move);

        // The name is kept rather than the pointer, because setting another style can delete the
        // current one.
        const QString before = QApplication::style()->name();
        QApplication::setStyle(new ButtonLayoutStyle(layout));
        QStringList order;
        bool focusInAlert = false;
        onNextAlert([&](QMessageBox &box) {
            order = buttonsLeftToRight(box);
            QWidget *focus = QApplication::focusWidget();
            // The key goes to the widget that has the focus, as a typed one would. If the focus is
            // outside the alert, the alert gets the key instead and the check on focusInAlert
            // fails below.
            focusInAlert = focus && box.isAncestorOf(focus);
            QTest::keyClick(focusInAlert ? focus : &box, Qt::Key(key));
        });
        QStringList log;
        RecordingDesktop desktop(log);
        // Called directly, so neither the stored flag nor the program's location plays a part.
        const Installer::OfferAnswer answer =
            Installer::showOffer(desktop, offerText(QStringLiteral("Downloads")));
        // Put back before the checks, since a failing one returns at once and would leave the
        // style to later tests.
        QApplication::setStyle(before);

        QCOMPARE(order, QStringList({QStringLiteral("Move to Applications"), QStringLiteral("Not Now")}));
        QVERIFY(focusInAlert);
        QCOMPARE(answer.move, move);
        QVERIFY(!answer.dontAskAgain);
    }

    void realErrorAlert()
    {
        SeenAlert seen;
        // The empty text clicks the alert's only button.
        answerNextAlert(seen, QString(), false);
        const QString informative = QStringLiteral("Move it into the Applications folder in your home folder "
                                                   "instead.\n\nError opening file: Permission denied");

        QStringList log;
        RecordingDesktop desktop(log);
        Installer::showError(desktop, informative);
        // No "activate" here: only the alert's own window is brought forward.
        QCOMPARE(log, QStringList{QStringLiteral("bringToFront")});

        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Couldn't move Quellpad"));
        QCOMPARE(seen.informativeText, informative);
        QCOMPARE(seen.buttons.size(), 1);
        QVERIFY(!seen.hasCheckBox);
        QCOMPARE(seen.iconCentre, iconColour);
    }
};

// Creates the QApplication before the test object. The tests with real alerts need a window system
// that makes windows active, since onNextAlert waits for that.
QTEST_MAIN(InstallerOfferTest)
#include "tst_installeroffer.moc"
