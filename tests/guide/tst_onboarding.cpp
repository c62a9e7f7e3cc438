// The guide window and its three steps, offscreen, against the fakes of the
// platform and the stand-in account service on loopback: which step shows,
// the dots, the height rule, every outcome of a sign-in, the permission
// poll, the start of cleaning, the keys, and what each step shows in light
// and dark at scale 1 and 2.

#include "main/ApplicationIdentity.h"
#include "main/guide/Brand.h"
#include "main/guide/CardView.h"
#include "main/guide/HeroView.h"
#include "main/guide/LinkButton.h"
#include "main/guide/MenuBarHint.h"
#include "main/guide/OnboardingWindow.h"
#include "main/guide/PillButton.h"
#include "main/guide/StepDot.h"
#include "main/guide/SystemColours.h"
#include "main/guide/ToggleSwitch.h"
#include "support/FakePlatform.h"
#include "support/FixedAppearance.h"
#include "support/StandInService.h"
#include "support/VisibleText.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using Step = OnboardingWindow::Step;
// Lets a Step travel in a QVariant, which is how the data tables below carry it from addColumn to
// QFETCH.
Q_DECLARE_METATYPE(Step)

namespace {

// Expected in the status line while the sign-in step is idle: after the page is closed, after
// Escape or the Cancel link, and when the guide is presented again during a sign-in.
const QString promise = QStringLiteral("What you type while cleaning never leaves this computer.");
// Compared exactly, so the ending must stay the single ellipsis character and not become three
// dots.
const QString waitingText = QStringLiteral("Finish signing in in the window that opened…");

// Every text the content shows: labels, pill titles and link sentences.
QStringList textsOf(const QWidget *content)
{
    // Visibility is asked relative to the content, not the screen, so a label hidden inside the
    // step is left out even though findChildren returns it. Labels come first and buttons after
    // them, so the list is not in reading order and callers should test it with contains.
    QStringList texts;
    for (const QLabel *label : content->findChildren<QLabel *>())
        if (label->isVisibleTo(content) && !label->text().isEmpty())
            texts.append(visibleText(label->text()));
    for (const QAbstractButton *button : content->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(content))
            continue;
        // A LinkButton keeps its sentence in two parts, so they are joined here: the tests expect
        // "Already have an account?  Sign in" as one text, while the link() helper below looks for
        // "Sign in" alone.
        if (const auto *link = qobject_cast<const LinkButton *>(button))
            texts.append(link->prefix() + link->link());
        else if (!button->text().isEmpty())
            texts.append(button->text());
    }
    return texts;
}

// Reads the palette's WindowText role and not drawn pixels, so it answers which colour the widget
// was given, whatever the font smoothing does to the glyphs.
QColor textColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

} // namespace

class OnboardingTest : public QObject {
    Q_OBJECT

private:
    StandInService service;
    // Brand is given this object's address for the whole run, so tests switch between light and
    // dark by changing it in place and not by registering another one.
    FixedAppearance appearance;
    // Declared before the account and the window because both are built on objects inside it.
    // Members are destroyed in reverse order, so the fakes also go last if cleanup did not run.
    std::unique_ptr<FakePlatform> fakes;
    std::unique_ptr<Account> account;
    std::unique_ptr<OnboardingWindow> window;
    // Counts the calls of the start callback handed to the window, which is how a test sees that
    // cleaning would begin.
    int started = 0;

    // Makes the account signed in without a browser by storing a token under the application id
    // and the host of the Server setting. Call it before present, since that is when the window
    // chooses its step.
    void signInStored()
    {
        fakes->secretStore.items[{QStringLiteral(QUELLPAD_APP_ID), QStringLiteral("127.0.0.1")}] = "tok-ann";
    }
    FakeWebAuthentication::Session *session() const
    {
        // The newest live session, or null when none is running. A session that has ended should
        // be fetched again and not kept in a variable.
        return fakes->webAuthentication.live.isEmpty() ? nullptr : fakes->webAuthentication.live.last();
    }
    // The browser comes back with a token the stand-in service knows.
    void redirectWithKnownToken()
    {
        // The state is taken from the address the guide opened and handed back unchanged, so the
        // callback belongs to this very sign-in. The token is the one initTestCase gave the
        // service, which ties it to Ann.
        const QString state = QUrlQuery(session()->url).queryItemValue(QStringLiteral("state"));
        session()->redirect(QStringLiteral("quellpad://auth?state=") + state +
                            QStringLiteral("&token=tok-ann"));
    }
    // Returns the first widget of type T whose text matches exactly, or null. Hidden widgets are
    // found too, and only the step's content is searched, not the dots or the hero. Links need the
    // link() helper, as their words are not looked up through text() here.
    template <typename T> T *find(const QString &text) const
    {
        for (T *widget : window->content()->findChildren<T *>())
            if (widget->text() == text)
                return widget;
        return nullptr;
    }
    // Matches the clickable words only, without the prefix in front of them, and returns null when
    // no link has them.
    LinkButton *link(const QString &text) const
    {
        for (LinkButton *button : window->content()->findChildren<LinkButton *>())
            if (button->link() == text)
                return button;
        return nullptr;
    }
    int livePollTimers() const
    {
        int count = 0;
        // The poll is recognised by being an active timer of 1000 ms directly under the window.
        // Changing that interval, or parenting the timer elsewhere, makes this count 0 and the
        // poll tests fail; another one-second timer on the window would be counted as well.
        for (const QTimer *timer : window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            count += timer->isActive() && timer->interval() == 1000 ? 1 : 0;
        return count;
    }
    void pressReturn()
    {
        // A key press needs an active window to reach the step's default button, and activation
        // arrives asynchronously after present.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The key goes to the window and not to a button, so the test covers the step's own
        // handling of Return.
        QTest::keyClick(window.get(), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come first: a QSettings made without arguments finds its storage through the
        // application's identity, which this sets.
        setApplicationIdentity();
        // The service must be running before the next line, as its address is known only then. The
        // argument maps the token tok-ann to the profile that the tests expect.
        QVERIFY(service.start({QStringLiteral("--token"), QStringLiteral("tok-ann=ann@example.com:Ann")}));
        QSettings().setValue(QStringLiteral("Server"), service.url(QStringLiteral("/")).toString());
        Brand::setAppearance(&appearance);
    }
    // Brand holds a pointer to a member of this object, so it is withdrawn before the object goes
    // away.
    void cleanupTestCase() { Brand::setAppearance(nullptr); }

    void init()
    {
        // Light before the window is built, so a dark row that ran earlier does not colour the
        // next one.
        appearance.set(false);
        // The order matters from here on: the account is built from the fakes' stores, and the
        // window from the account and the fakes.
        fakes = std::make_unique<FakePlatform>();
        account = std::make_unique<Account>(fakes->secretStore, fakes->webAuthentication);
        started = 0;
        window = std::make_unique<OnboardingWindow>(
            *account, OnboardingServices{&fakes->input, &fakes->desktop, &fakes->loginItem},
            [this] { ++started; });
        // Settings persist between rows, and stepsShowTheirTexts and renders write a profile.
        // Without the removal, the row "done, no profile" would greet Ann. Doing it after the
        // window is built is early enough, because the profile is read when a step is shown.
        QSettings settings;
        settings.remove(QStringLiteral("Email:127.0.0.1"));
        settings.remove(QStringLiteral("Name:127.0.0.1"));
    }
    void cleanup()
    {
        // The reverse of init: the window uses the account and the fakes, and the account uses the
        // fakes, so each is gone before what it refers to.
        window.reset();
        account.reset();
        fakes.reset();
    }

    void constructionBuildsTheSignInStepOffScreen()
    {
        // The window is never presented in this test, so everything checked here must already hold
        // after the constructor.
        QVERIFY(!window->isVisible());
        QCOMPARE(window->currentStep(), Step::signIn);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quellpad"));
        QCOMPARE(window->width(), 420);
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The first four rows leave the choice to the window: signed out leads to the sign-in step
    // whatever the permission, and signed in the permission decides between done and permission.
    // The last two show that a step asked for wins over that state.
    void presentChoosesTheStep_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("asked"); // -1: no step given
        QTest::addColumn<Step>("shown");
        QTest::newRow("signed out, trusted") << false << true << -1 << Step::signIn;
        QTest::newRow("signed out, not trusted") << false << false << -1 << Step::signIn;
        QTest::newRow("signed in, trusted") << true << true << -1 << Step::done;
        QTest::newRow("signed in, not trusted") << true << false << -1 << Step::permission;
        QTest::newRow("done asked while signed out") << false << false << int(Step::done) << Step::done;
        QTest::newRow("sign-in asked while ready") << true << true << int(Step::signIn) << Step::signIn;
    }
    void presentChoosesTheStep()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, trusted);
        QFETCH(int, asked);
        QFETCH(Step, shown);
        if (signedIn)
            signInStored();
        // Set before present, which reads the account and the permission to choose the step.
        fakes->input.trusted = trusted;
        // The column is an int so that -1 can stand for no step; any other value is cast back to
        // the Step it came from.
        window->present(asked < 0 ? std::nullopt : std::optional<Step>(Step(asked)));
        QCOMPARE(window->currentStep(), shown);
        QVERIFY(window->isVisible());
        // Only the last two calls are compared, in order: the application is activated first and
        // the window raised after it. Whatever was logged earlier does not matter.
        QCOMPARE(fakes->log.calls.mid(fakes->log.calls.size() - 2),
                 (QStringList{"activateIgnoringOtherApps", "bringToFront"}));
    }

    // The current dot is 22 wide and fully opaque, the others 7 wide: 0.7 for a step already
    // passed, 0.35 for one still to come. On the permission step that gives 0.7, 1.0, 0.35.
    void dotsAndHeightFollowTheStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<qreal>>("opacities");
        QTest::newRow("sign-in") << Step::signIn << QList<int>{22, 7, 7} << QList<qreal>{1.0, 0.35, 0.35};
        QTest::newRow("permission") << Step::permission << QList<int>{7, 22, 7}
                                    << QList<qreal>{0.7, 1.0, 0.35};
        QTest::newRow("done") << Step::done << QList<int>{7, 7, 22} << QList<qreal>{0.7, 0.7, 1.0};
    }
    void dotsAndHeightFollowTheStep()
    {
        QFETCH(Step, step);
        QFETCH(QList<int>, widths);
        QFETCH(QList<qreal>, opacities);
        window->present(Step::signIn);
        window->move(120, 90);
        // Noted before the step changes, because the window may grow or shrink with its content
        // but its top edge must stay where the user put it.
        const int top = window->geometry().top();
        window->show(step);
        // Lets posted layout requests run, so the sizes read below are those of the new step.
        QCoreApplication::processEvents();

        QList<int> shownWidths;
        QList<qreal> shownOpacities;
        for (const StepDot *dot : window->dots()) {
            shownWidths.append(dot->width());
            shownOpacities.append(dot->opacity());
            QCOMPARE(dot->height(), 7);
        }
        QCOMPARE(shownWidths, widths);
        QCOMPARE(shownOpacities, opacities);
        // The dots take 22 + 7 + 7 = 36, which leaves 12 for the space between them. The row stays
        // 48 wide whichever dot is current, so it does not jump from step to step.
        QCOMPARE(window->dots().first()->parentWidget()->width(), 48);

        // The content sits 286 below the window's top, 36 in from each side,
        // and the window is exactly as high as the content needs plus 316.
        QWidget *content = window->content();
        QCOMPARE(content->mapTo(window.get(), QPoint(0, 0)), QPoint(36, 286));
        // 348 is the window's 420 less 36 on each side.
        QCOMPARE(content->width(), 348);
        // The 316 is made of the 286 above the content and 30 below it.
        QCOMPARE(window->size(), QSize(420, content->height() + 316));
        QCOMPARE(window->hero()->geometry(), QRect(0, 0, 420, 286));
        QCOMPARE(window->card()->geometry().top(), 286 - 28);
        // QRect::bottom() is the last row inside the rectangle, so height - 1 means that the card
        // reaches the window's lower edge.
        QCOMPARE(window->card()->geometry().bottom(), window->height() - 1);
        QCOMPARE(window->geometry().top(), top);
    }

    // The done step on a 1080-pixel screen at scale 2, or a 768-pixel one:
    // the window fits, the card scrolls, and its last button can be reached.
    void heightFitsTheScreen_data()
    {
        // The height is the natural one while there is room and the room otherwise: 662 in 468
        // gives 468, and 780 in 696 gives 696. In the last row, 436 wins over a room of 200, so
        // the window may be higher than the room there.
        QTest::addColumn<int>("natural");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("height");
        QTest::newRow("fits") << 662 << 1000 << 662;
        QTest::newRow("exactly") << 662 << 662 << 662;
        QTest::newRow("1080 at scale 2") << 662 << 540 - 32 - 40 << 468;
        QTest::newRow("768 at scale 1") << 780 << 768 - 32 - 40 << 696;
        QTest::newRow("never below the hero and a few lines") << 662 << 200 << 436;
    }
    void heightFitsTheScreen()
    {
        QFETCH(int, natural);
        QFETCH(int, room);
        QFETCH(int, height);
        // Called on the class, without a window, so screen heights can be tried that the platform
        // running the tests does not have.
        QCOMPARE(OnboardingWindow::fittedHeight(natural, room), height);
    }

    void lowScreenScrollsToTheLastButton()
    {
        signInStored();
        // Placed low, the window moves up as its step grows it.
        window->present(Step::signIn);
        // Puts the window's last row on the screen's last usable row. bottom() is inclusive, hence
        // the + 1: with rows 0 to 799 and a height of 600 the top is 200, and the window covers
        // 200 to 799.
        window->move(0, window->screen()->availableGeometry().bottom() - window->height() + 1);
        window->show(Step::done);
        // The frame is compared and not only the client area, so a title bar pushed off the screen
        // would fail too.
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        window->present(Step::done);
        const int room = window->screen()->availableGeometry().height() - 40;
        // Allows for the floor of 436 from heightFitsTheScreen, which holds even where the screen
        // offers less room.
        QVERIFY(window->height() <= std::max(room, 436));
        QScrollArea *scroller = window->contentScroller();
        const bool scrolls = window->content()->height() > scroller->height();
        // With a scrolling card the visible part of the content sets the window's height;
        // otherwise the whole content does. The 316 around it is the same in both cases.
        QCOMPARE(window->height(), scrolls ? scroller->height() + 316 : window->content()->height() + 316);
        PillButton *start = find<PillButton>(QStringLiteral("Start Quellpad"));
        QVERIFY(start);
        // Scroll first and map afterwards: mapTo gives the button's place at the current scroll
        // position, so before this call it could still lie below the window.
        scroller->ensureWidgetVisible(start);
        const QRect onScreen(start->mapTo(window.get(), QPoint(0, 0)), start->size());
        QVERIFY2(window->rect().contains(onScreen), "the start button cannot be brought into the window");
    }

    // Each list holds texts that must be among those shown; further texts do not fail a row. That
    // is why the profile row names only the two that change with a profile.
    void stepsShowTheirTexts_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("withProfile");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("sign-in") << Step::signIn << false
                                 << QStringList{
                                        "Get started — it's free",     "Create free account",
                                        "Continue with Google",        "Already have an account?  Sign in",
                                        "Open Quellpad when I log in", promise};
        QTest::newRow("permission")
            << Step::permission << false
            << QStringList{"One more step: an X11 session",
                           "Quellpad pauses your keyboard and touchpad through X11, which a Wayland session "
                           "does not allow. Your system can start an X11 session instead.",
                           "1",
                           "Click “Log Out” below.",
                           "2",
                           "At the login screen, choose the session marked Xorg or X11.",
                           "3",
                           "Log in — Quellpad opens and this window updates by itself.",
                           "Log Out",
                           "Waiting for permission…",
                           "I'll do this later"};
        QTest::newRow("done, no profile")
            << Step::done << false
            << QStringList{"You're all set!",
                           "Signed in as your account",
                           "Click the keyboard icon, then Start Quellpad.",
                           "Wipe your keyboard and touchpad — nothing will register.",
                           "Type “kelp” on the keyboard to unlock.",
                           "Start Quellpad",
                           "Done"};
        QTest::newRow("done, with profile")
            << Step::done << true << QStringList{"You're all set, Ann!", "Signed in as ann@example.com"};
    }
    void stepsShowTheirTexts()
    {
        QFETCH(Step, step);
        QFETCH(bool, withProfile);
        QFETCH(QStringList, texts);
        // Written before present, so the step finds the profile when it fills in its texts; init
        // removes both keys before the next row.
        if (withProfile) {
            QSettings().setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("ann@example.com"));
            QSettings().setValue(QStringLiteral("Name:127.0.0.1"), QStringLiteral("Ann"));
        }
        window->present(step);
        QCoreApplication::processEvents();
        const QStringList shown = textsOf(window->content());
        // Checked one by one and without regard to order. On a failure the message lists
        // everything shown, which makes a changed wording easy to spot.
        for (const QString &text : texts)
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not in: ") + shown.join(u'|')));
        // The pills and the full-width items span the content.
        for (const PillButton *pill : window->content()->findChildren<PillButton *>())
            QCOMPARE(pill->size(), QSize(348, 48));
    }

    // One row for each way a sign-in can end. status and red are checked only where the window
    // stays on the sign-in step, so the success rows leave them empty and false. trusted decides
    // between done and permission after a success.
    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("ending"); // cancel, cancelled-by-service, failure, success
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("alreadyEnabled");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("registrations");
        QTest::addColumn<Step>("next");
        QTest::newRow("page closed") << "cancel" << true << false << true << promise << false << 0
                                     << Step::signIn;
        QTest::newRow("callback without token")
            << "no-token" << true << false << true << "Sign-in was cancelled." << true << 0 << Step::signIn;
        QTest::newRow("browser failed") << "failure" << true << false << true << "No browser could be opened."
                                        << true << 0 << Step::signIn;
        QTest::newRow("success, switch on, trusted")
            << "success" << true << false << true << QString() << false << 1 << Step::done;
        QTest::newRow("success, switch on, not trusted")
            << "success" << true << false << false << QString() << false << 1 << Step::permission;
        QTest::newRow("success, already enabled")
            << "success" << true << true << true << QString() << false << 0 << Step::done;
        QTest::newRow("success, switch off")
            << "success" << false << false << true << QString() << false << 0 << Step::done;
    }
    void signInOutcomes()
    {
        QFETCH(QString, ending);
        QFETCH(bool, switchOn);
        QFETCH(bool, alreadyEnabled);
        QFETCH(bool, trusted);
        QFETCH(QString, status);
        QFETCH(bool, red);
        QFETCH(int, registrations);
        QFETCH(Step, next);
        fakes->input.trusted = trusted;
        fakes->loginItem.current =
            alreadyEnabled ? platform::LoginItem::Enabled : platform::LoginItem::NotRegistered;
        window->present();
        // The switch starts on in every row, also where the login item is not registered yet, so a
        // user opts out and not in.
        QVERIFY(window->openAtLoginSwitch()->isChecked());

        find<PillButton>(QStringLiteral("Create free account"))->click();
        // The click starts the session synchronously, which is why it can be read without waiting.
        QVERIFY(session() && session()->started);
        QCOMPARE(QUrlQuery(session()->url).queryItemValue(QStringLiteral("qp_mode")),
                 QStringLiteral("signup"));
        // The browser session is anchored to the guide's window, so the platform knows which
        // window it belongs to.
        QCOMPARE(fakes->webAuthentication.lastAnchor, window.get());
        QCOMPARE(window->status()->text(), waitingText);
        const QList<QAbstractButton *> buttons = window->signInButtons();
        // The two pills and the "Sign in" link, which are disabled and enabled together.
        QCOMPARE(buttons.size(), 3);
        for (QAbstractButton *button : buttons)
            QVERIFY(!button->isEnabled());
        // The switch stays live; its state when the sign-in ends is what counts.
        QVERIFY(window->openAtLoginSwitch()->isEnabled());
        if (!switchOn)
            window->openAtLoginSwitch()->click();
        // present has already logged a bringToFront. Without clearing, the last check of the other
        // endings could be met by that call and not by the error.
        fakes->log.calls.clear();

        if (ending == QLatin1String("cancel")) {
            session()->cancel();
        } else if (ending == QLatin1String("no-token")) {
            // The state is right but there is no token, so the callback counts as a sign-in called
            // off by the service. Unlike closing the page, this shows a red line.
            const QString state = QUrlQuery(session()->url).queryItemValue(QStringLiteral("state"));
            session()->redirect(QStringLiteral("quellpad://auth?state=") + state);
        } else if (ending == QLatin1String("failure")) {
            // No callback address but an error: its message is expected in the status line word
            // for word.
            session()->finish(std::nullopt,
                              platform::PlatformError{QStringLiteral("test.browser"), 3,
                                                      QStringLiteral("No browser could be opened.")});
        } else {
            redirectWithKnownToken();
        }

        if (ending == QLatin1String("success")) {
            // A success needs an exchange with the service over loopback before the step changes,
            // hence the polling and the generous limit.
            QTRY_COMPARE_WITH_TIMEOUT(window->currentStep(), next, 10000);
            QVERIFY(account->isSignedIn());
            QVERIFY(window->isVisible());
        } else {
            // The buttons coming back to life mark the end of the sign-in, so the status line is
            // read only after that.
            QTRY_VERIFY(window->signInButtons().constFirst()->isEnabled());
            QCOMPARE(window->currentStep(), Step::signIn);
            QCOMPARE(window->status()->text(), status);
            QCOMPARE(textColour(window->status()),
                     red ? SystemColours::red(window.get()) : Brand::muted(window.get()));
            for (QAbstractButton *button : window->signInButtons())
                QVERIFY(button->isEnabled());
            // An error comes to the front, where the browser had been.
            QCOMPARE(fakes->log.calls.endsWith(QStringLiteral("bringToFront")), red);
        }
        // Registered once, and only after a success with the switch on and the item not enabled
        // yet. An item already enabled is not registered again.
        QCOMPARE(fakes->loginItem.registerCalls, registrations);
        // Off leaves the login item as it was.
        QCOMPARE(fakes->loginItem.current == platform::LoginItem::Enabled,
                 alreadyEnabled || registrations > 0);
    }

    // The link among the sign-in buttons is washed out with them.
    void signInLinkLooksDisabledWhileSigningIn()
    {
        window->present();
        LinkButton *signInLink = link(QStringLiteral("Sign in"));
        // The reference for both later pictures: the disabled link must differ from it, and after
        // the cancel the link must match it pixel for pixel, so no trace of the washed-out look
        // may remain.
        const QImage enabled = signInLink->grab().toImage();
        find<PillButton>(QStringLiteral("Create free account"))->click();
        QVERIFY(!signInLink->isEnabled());
        const QImage disabled = signInLink->grab().toImage();
        // With equal sizes, a difference between the pictures comes from the drawing and not from
        // a link that was laid out anew.
        QCOMPARE(disabled.size(), enabled.size());
        QVERIFY(disabled != enabled);
        session()->cancel();
        QTRY_VERIFY(signInLink->isEnabled());
        QCOMPARE(signInLink->grab().toImage(), enabled);
    }

    void routesOfTheThreeButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::newRow("create") << "Create free account"
                                << "qp_mode"
                                << "signup";
        QTest::newRow("google") << "Continue with Google"
                                << "qp_provider"
                                << "google";
        QTest::newRow("sign in") << "Sign in"
                                 << "qp_mode"
                                 << "login";
    }
    void routesOfTheThreeButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(QString, value);
        window->present();
        // Two of the rows name pills and one a link. The pill search returns null for "Sign in",
        // and the link search then takes over.
        QAbstractButton *target = find<PillButton>(button);
        if (!target)
            target = link(button);
        QVERIFY(target);
        target->click();
        QVERIFY(session());
        QCOMPARE(QUrlQuery(session()->url).queryItemValue(item), value);
    }

    void closedDuringSignInComesBackAtTheNextStep()
    {
        // Without the permission, the step after signing in is the permission step, which tells
        // the comeback from a plain return to the sign-in step.
        fakes->input.trusted = false;
        window->present();
        find<PillButton>(QStringLiteral("Continue with Google"))->click();
        // Closing the guide hides the window but leaves the browser session running; the redirect
        // below still needs it.
        window->closeGuide();
        QVERIFY(!window->isVisible());
        redirectWithKnownToken();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QCOMPARE(window->currentStep(), Step::permission);
        QVERIFY(fakes->log.calls.endsWith(QStringLiteral("bringToFront")));
    }

    // Closed while the browser had the page, a failed sign-in still shows
    // its red line, in front.
    void closedDuringSignInThenFailingComesBack()
    {
        window->present();
        find<PillButton>(QStringLiteral("Create free account"))->click();
        window->closeGuide();
        QVERIFY(!window->isVisible());
        // Drops the calls of the first present, so the bringToFront checked at the end must come
        // from the failure.
        fakes->log.calls.clear();
        session()->finish(std::nullopt, platform::PlatformError{QStringLiteral("test.browser"), 3,
                                                                QStringLiteral("Gone.")});
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->status()->text(), QStringLiteral("Gone."));
        QVERIFY(window->status()->isVisibleTo(window.get()));
        QVERIFY(fakes->log.calls.endsWith(QStringLiteral("bringToFront")));
    }

    void presentedAgainWhileSigningInThenFailing()
    {
        window->present();
        find<PillButton>(QStringLiteral("Create free account"))->click();
        // Presenting again resets the sign-in step to idle, with the promise and live buttons, yet
        // the browser session goes on. Its failure below must still reach the status line.
        window->present();
        QCOMPARE(window->status()->text(), promise);
        for (QAbstractButton *button : window->signInButtons())
            QVERIFY(button->isEnabled());
        session()->finish(std::nullopt, platform::PlatformError{QStringLiteral("test.browser"), 3,
                                                                QStringLiteral("Gone.")});
        QTRY_COMPARE(window->status()->text(), QStringLiteral("Gone."));
        QCOMPARE(textColour(window->status()), SystemColours::red(window.get()));
        for (QAbstractButton *button : window->signInButtons())
            QVERIFY(button->isEnabled());
    }

    void escapeOrCancelGivesUpTheSignIn_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel link") << false;
    }
    void escapeOrCancelGivesUpTheSignIn()
    {
        QFETCH(bool, byEscape);
        window->present();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        find<PillButton>(QStringLiteral("Create free account"))->click();
        // Kept in a variable, as the same link is checked again after the sign-in has ended: it
        // shows while signing in and is hidden afterwards.
        LinkButton *cancel = link(QStringLiteral("Cancel"));
        QVERIFY(cancel && cancel->isVisibleTo(window.get()));
        if (byEscape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            cancel->click();
        QTRY_VERIFY(!window->isSigningIn());
        QCOMPARE(window->status()->text(), promise);
        QCOMPARE(textColour(window->status()), Brand::muted(window.get()));
        QVERIFY(window->signInButtons().constFirst()->isEnabled());
        QVERIFY(!cancel->isVisibleTo(window.get()));
        // During a sign-in Escape gives up only the sign-in. It closes the guide only when none is
        // running, as the next test shows.
        QVERIFY(window->isVisible());
    }

    // Not signing in, Escape closes the guide as it closes a dialog.
    void escapeClosesTheGuide_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("sign-in") << Step::signIn;
        QTest::newRow("permission") << Step::permission;
        QTest::newRow("done") << Step::done;
    }
    void escapeClosesTheGuide()
    {
        QFETCH(Step, step);
        // Refused on the permission step, because with the permission granted the poll would move
        // the guide on to done while the test runs.
        fakes->input.trusted = step != Step::permission;
        window->present(step);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QVERIFY(fakes->webAuthentication.live.isEmpty());
        // Escape on the done step closes without starting, unlike the step's button.
        QCOMPARE(started, 0);
    }

    // The keyboard reaches every control of each step, and each shows where
    // it is: a control drawn with the focus differs from one drawn without.
    // What a screen reader hears of the drawn controls: their names and roles.
    void keyboardAndScreenReaders_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("sign-in") << Step::signIn;
        QTest::newRow("permission") << Step::permission;
        QTest::newRow("done") << Step::done;
    }
    void keyboardAndScreenReaders()
    {
        QFETCH(Step, step);
        fakes->input.trusted = step != Step::permission;
        window->present(step);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        QList<QAbstractButton *> controls;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->isVisibleTo(window.get()) && button->isEnabled())
                controls.append(button);
        QVERIFY(!controls.isEmpty());
        QSet<QWidget *> reached;
        // At most three presses for each control, so 12 for 4 controls. A control missing from the
        // tab order therefore fails the check below and does not keep the loop running.
        for (int i = 0; i < 3 * controls.size() && reached.size() < controls.size(); ++i) {
            // QTest delivers a key to the widget it is given and does not look for the focus
            // itself, so each Tab is sent to the widget that has it, or to the window while none
            // does.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                            Qt::Key_Tab);
            if (QWidget *focus = QApplication::focusWidget())
                reached.insert(focus);
        }
        for (QAbstractButton *control : std::as_const(controls)) {
            QVERIFY2(reached.contains(control), qPrintable(QStringLiteral("Tab never reaches ") +
                                                           control->text() + control->accessibleName()));
            control->setFocus(Qt::TabFocusReason);
            const QImage focused = control->grab().toImage();
            // Handing the focus to the window takes it from the control, so the second picture
            // shows the same control without its focus mark.
            window->setFocus();
            const QImage unfocused = control->grab().toImage();
            QVERIFY2(focused != unfocused, qPrintable(QStringLiteral("no focus shown on ") + control->text() +
                                                      control->accessibleName()));

            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), control->metaObject()->className());
            if (qobject_cast<ToggleSwitch *>(control)) {
                QCOMPARE(accessible->role(), QAccessible::CheckBox);
                QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Open Quellpad when I log in"));
                // The accessible state is a one-bit field, so it is cast to bool to give QCOMPARE
                // two values of one type.
                QCOMPARE(bool(accessible->state().checked), control->isChecked());
            } else {
                QVERIFY(accessible->role() == QAccessible::Button ||
                        accessible->role() == QAccessible::PushButton ||
                        accessible->role() == QAccessible::Link);
            }
        }

        QAccessibleInterface *windowAccessible = QAccessible::queryAccessibleInterface(window.get());
        QCOMPARE(windowAccessible->text(QAccessible::Name), QStringLiteral("Quellpad Getting Started"));
        for (StepDot *dot : window->dots()) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dot);
            QCOMPARE(accessible->role(), QAccessible::Indicator);
            QVERIFY(accessible->text(QAccessible::Name).startsWith(QLatin1String("Step ")));
        }
        // The Step values double as indexes into dots(), from 0 for sign-in to 2 for done.
        // Reordering the enum or the dots breaks this and the check of the current dot in renders.
        QCOMPARE(QAccessible::queryAccessibleInterface(window->dots().at(int(step)))
                     ->text(QAccessible::Description),
                 QStringLiteral("current step"));
        // A step without the miniature panel gives null here and skips the check.
        if (auto *hint = window->content()->findChild<MenuBarHint *>()) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(hint);
            QCOMPARE(accessible->role(), QAccessible::Graphic);
            QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        }
    }

    void permissionPoll()
    {
        fakes->input.trusted = false;
        window->present(Step::permission);
        // Presented twice on purpose: the second call must not start another timer beside the
        // first.
        window->present(Step::permission);
        QCOMPARE(livePollTimers(), 1);
        QVERIFY(find<QLabel>(QStringLiteral("Waiting for permission…")));
        // Longer than the poll's 1000 ms, so at least one tick has passed with the permission
        // still refused.
        QTest::qWait(1200);
        QCOMPARE(window->currentStep(), Step::permission);

        fakes->input.trusted = true;
        // The next tick comes within 1000 ms; the rest of the limit is slack.
        QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>(QStringLiteral("✓ Permission granted")), 1500);
        QLabel *granted = find<QLabel>(QStringLiteral("✓ Permission granted"));
        QCOMPARE(textColour(granted), SystemColours::green(window.get()));
        // The poll ends as soon as the permission is seen. The move to the done step comes later
        // and does not depend on it.
        QCOMPARE(livePollTimers(), 0);
        // Closed in between, the guide still comes back at the done step.
        window->closeGuide();
        // Still the permission step right after closing, so the change checked next happens while
        // the guide is closed and has to bring it back.
        QCOMPARE(window->currentStep(), Step::permission);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentStep(), Step::done, 1500);
        QVERIFY(window->isVisible());
    }

    void closingStopsThePoll()
    {
        fakes->input.trusted = false;
        window->present(Step::permission);
        QCOMPARE(livePollTimers(), 1);
        window->closeGuide();
        QCOMPARE(livePollTimers(), 0);
        window->present();
        QCOMPARE(livePollTimers(), 0); // signed out: the sign-in step, no poll
        window->present(Step::permission);
        QCOMPARE(livePollTimers(), 1);
        // The third way out tested here: the link must stop the poll just as closeGuide does.
        link(QStringLiteral("I'll do this later"))->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(livePollTimers(), 0);
    }

    void startNowClosesAtOnceAndStartsLater()
    {
        window->present(Step::done);
        find<PillButton>(QStringLiteral("Start Quellpad"))->click();
        QVERIFY(!window->isVisible());
        // Still 0 straight after the click: the guide has to be off the screen before cleaning
        // starts, so the callback runs later from the event loop.
        QCOMPARE(started, 0);
        QTRY_COMPARE_WITH_TIMEOUT(started, 1, 2000);

        window->present(Step::done);
        link(QStringLiteral("Done"))->click();
        QVERIFY(!window->isVisible());
        QTest::qWait(600);
        // Still the 1 from the first half, so the Done link closes the guide without starting
        // anything.
        QCOMPARE(started, 1);
    }

    void returnPressesTheStepsButton_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("sign-in: create free account") << Step::signIn;
        QTest::newRow("permission: the settings button") << Step::permission;
        QTest::newRow("done: start") << Step::done;
    }
    void returnPressesTheStepsButton()
    {
        QFETCH(Step, step);
        // Keeps the permission step in place for its row. The done row shows that its button works
        // without the permission too.
        fakes->input.trusted = false;
        window->present(step);
        pressReturn();
        switch (step) {
        case Step::signIn:
            QVERIFY(session());
            QCOMPARE(QUrlQuery(session()->url).queryItemValue(QStringLiteral("qp_mode")),
                     QStringLiteral("signup"));
            break;
        case Step::permission:
            // Return asks the platform for the permission once. The fake does not grant it, so the
            // step stays.
            QCOMPARE(fakes->input.promptedTrustQueries, 1);
            QCOMPARE(fakes->log.count(QStringLiteral("askForInputPermission")), 1);
            QCOMPARE(window->currentStep(), Step::permission);
            break;
        case Step::done:
            QVERIFY(!window->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(started, 1, 2000);
            break;
        }
    }

    // Each step in light and dark at scale 1 and 2, saved for a look, with
    // the pixels that carry the design checked.
    void renders_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("scale");
        // Three steps, two appearances and two scales make 12 rows, with names such as
        // "1-dark-@2x" that match the names of the saved pictures.
        for (Step step : {Step::signIn, Step::permission, Step::done}) {
            for (bool dark : {false, true}) {
                for (qreal scale : {1.0, 2.0}) {
                    QTest::addRow("%d-%s-@%dx", int(step), dark ? "dark" : "light", int(scale))
                        << step << dark << scale;
                }
            }
        }
    }
    // The desktop turns dark while the guide is open: every step looks as it
    // does when opened dark.
    void followsAnAppearanceChangeWhileOpen_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("sign-in") << Step::signIn;
        QTest::newRow("permission") << Step::permission;
        QTest::newRow("done") << Step::done;
    }
    void followsAnAppearanceChangeWhileOpen()
    {
        QFETCH(Step, step);
        const auto picture = [this] {
            // Runs the updates posted by an appearance change before the window is drawn;
            // otherwise the picture could still show the old colours.
            QCoreApplication::processEvents();
            QImage image(window->size(), QImage::Format_ARGB32);
            image.fill(Qt::magenta);
            window->render(&image);
            return image;
        };
        appearance.set(false);
        window->show(step);
        window->QWidget::show();
        const QImage light = picture();
        appearance.set(true);
        const QImage changed = picture();
        // The step is shown afresh while the appearance is already dark. This gives the reference
        // that the window changed in place has to match.
        window->show(step);
        const QImage openedDark = picture();
        // Guards the comparison below: if light and dark looked the same, it would pass without
        // proving anything.
        QVERIFY(light != openedDark);
        // Grows into the box around all differing pixels. With differences at (10, 20) and (12,
        // 25) the message reads 10,20 3x6, which points to the widget that kept its colours.
        QRect differs;
        for (int y = 0; y < changed.height(); ++y)
            for (int x = 0; x < changed.width(); ++x)
                if (changed.pixel(x, y) != openedDark.pixel(x, y))
                    differs |= QRect(x, y, 1, 1);
        QVERIFY2(differs.isEmpty(),
                 qPrintable(QStringLiteral("the guide kept colours of the light appearance at %1,%2 %3x%4")
                                .arg(differs.x())
                                .arg(differs.y())
                                .arg(differs.width())
                                .arg(differs.height())));
    }

    void renders()
    {
        QFETCH(Step, step);
        QFETCH(bool, dark);
        QFETCH(qreal, scale);
        appearance.set(dark);
        QSettings().setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("ann@example.com"));
        QSettings().setValue(QStringLiteral("Name:127.0.0.1"), QStringLiteral("Ann"));
        window->show(step);
        window->QWidget::show();
        QCoreApplication::processEvents();

        // In device pixels: 420 points wide makes 840 pixels at scale 2. The device pixel ratio
        // set next lets the window draw in points all the same.
        QImage image(window->size() * scale, QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        // A colour the guide does not use, so the grid check at the end can tell a spot nobody
        // painted.
        image.fill(Qt::magenta);
        window->render(&image);
        const QString folder = QDir::temp().filePath(QStringLiteral("quellpad-guide"));
        QDir().mkpath(folder);
        QVERIFY(image.save(QStringLiteral("%1/step%2-%3@%4x.png")
                               .arg(folder)
                               .arg(int(step))
                               .arg(dark ? "dark" : "light")
                               .arg(int(scale))));

        // Takes window coordinates in points and reads the device pixel there: (210, 262) is pixel
        // (420, 524) at scale 2.
        auto pixel = [&](qreal x, qreal y) {
            return image.pixelColor(int(x * scale), int(y * scale));
        };
        const QColor card = Brand::card(window.get());
        // Pins Brand's card colour to fixed values, so the checks below do not merely compare
        // Brand with itself.
        QCOMPARE(card, Brand::fromHex(dark ? 0x17181D : 0xFFFFFF));
        // The hero is blue down to the card, which overlaps it by 28 with
        // rounded top corners; below the content the card colour runs to
        // the bottom edge.
        const QColor hero = pixel(4, 250);
        // Bounds and not one exact colour, because the hero is a gradient. At 250 the point lies 8
        // above the card's top edge at 258.
        QVERIFY2(hero.blue() > 150 && hero.red() < 120, qPrintable(hero.name()));
        // 4 below the card's top and still within the hero's 286, so this also shows that the card
        // is drawn over the hero.
        QCOMPARE(pixel(210, 262).rgb(), card.rgb());
        QCOMPARE(pixel(210, window->height() - 2).rgb(), card.rgb());
        // The content lies on the card's colour, not a fill of its own.
        QCOMPARE(pixel(38, 288).rgb(), card.rgb());
        // The point lies inside the card's rectangle, which begins at 258, so only a rounded
        // corner can leave another colour there.
        QCOMPARE(pixel(1, 259).rgb() == card.rgb(), false); // corner rounded away
        // Nothing is left unpainted.
        for (int y = 0; y < image.height(); y += 7) {
            // A grid of every seventh pixel in both directions is enough to find an unpainted area
            // and keeps the 12 rows quick.
            for (int x = 0; x < image.width(); x += 7) {
                QVERIFY2(image.pixelColor(x, y) != QColor(Qt::magenta),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        // The current dot is the pill of 22, full white.
        const StepDot *current = window->dots().at(int(step));
        // QRect::center() rounds down: a dot of 22 by 7 gives (10, 3). The 0.5 added below reaches
        // the true middle of the height, 3.5, which is row 7 of the dot's 14 at scale 2.
        const QPoint dotCentre = current->mapTo(window.get(), current->rect().center());
        QCOMPARE(pixel(dotCentre.x(), dotCentre.y() + 0.5).rgb(), QColor(Qt::white).rgb());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, as the
// last line does.
QTEST_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
