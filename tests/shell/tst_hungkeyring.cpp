// The delegate with the real keyring store, against a gnome-keyring on the
// test's private session bus that stops answering (stopped in its tracks,
// it still owns its name): opening the menu, a click on "Start Quellpad"
// and a cleaning that is already running each come back once the store's
// bound has passed, the keyring read as holding no token. Input, desktop,
// session and web are fakes.

#include "main/ApplicationIdentity.h"
#include "main/account/Keychain.h"
#include "main/guide/OnboardingWindow.h"
#include "main/shell/AppDelegate.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/FakePlatform.h"
#include "support/KeyringDaemon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTest>

namespace {

QAction *menuItem(QMenu &menu, const QString &text)
{
    const QList<QAction *> actions = menu.actions();
    const auto found = std::find_if(actions.cbegin(), actions.cend(),
                                    [&](const QAction *action) { return action->text() == text; });
    return found == actions.cend() ? nullptr : *found;
}

} // namespace

class HungKeyringTest : public QObject {
    Q_OBJECT

private:
    KeyringDaemon keyring;
    // Short, so the test does not wait long on each silence.
    platform::SecretServiceStore secrets{std::chrono::milliseconds(500)};
    std::unique_ptr<FakePlatform> fakes;
    std::unique_ptr<AppDelegate> delegate;

    // Opens the status menu as a click does (its aboutToShow asks the
    // keyring) and tells whether it offers cleaning, as it does only to a
    // signed-in user.
    bool menuOffersStart()
    {
        QMenu *menu = delegate->statusMenu();
        menu->popup(QPoint(0, 0));
        QAction *start = menuItem(*menu, QStringLiteral("Start Quellpad"));
        const bool offered =
            start && start->isVisible() && !menuItem(*menu, QStringLiteral("Sign In or Create Account…"));
        menu->hide();
        return offered;
    }

    void type(const QString &characters)
    {
        for (const QChar c : characters) {
            FakeInputEvent key(platform::KeyDown, QString(c));
            fakes->input.deliver(key);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        setApplicationIdentity();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(keyring.start());
        // A closed port: the refresh that a start sends fails at once.
        QSettings().setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:9/"));
        QVERIFY(Keychain::save(secrets, QStringLiteral("signed-in-token"), QStringLiteral("127.0.0.1")));
    }
    void cleanupTestCase() { keyring.stop(); }

    // Launched while the keyring answers: signed in, cleaning on offer.
    void init()
    {
        fakes = std::make_unique<FakePlatform>();
        PlatformServices services = fakes->services();
        services.secretStore = &secrets;
        delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
        QVERIFY(menuOffersStart());
    }
    void cleanup()
    {
        QVERIFY(keyring.resume());
        delegate.reset();
        fakes.reset();
    }

    void menuOpensWhileTheKeyringHangs()
    {
        QVERIFY(keyring.pause());
        QVERIFY(!menuOffersStart());
        QVERIFY(menuItem(*delegate->statusMenu(), QStringLiteral("Sign In or Create Account…")));
        QVERIFY(keyring.resume());
        QVERIFY(menuOffersStart());
    }

    void startWhileTheKeyringHangsShowsTheSignIn()
    {
        QVERIFY(keyring.pause());
        delegate->start();
        QVERIFY(!eventTap);
        QCOMPARE(fakes->log.count(QStringLiteral("holdInput")), 0);
        QVERIFY(delegate->guideWindow());
        QVERIFY(delegate->guideWindow()->isVisible());
        QCOMPARE(delegate->guideWindow()->currentStep(), OnboardingStep::signIn);
    }

    // The start's background refresh reads the keyring once the screens are
    // covered; a keyring that has stopped answering by then leaves the
    // cleaning to end with the word, as always.
    void cleaningEndsWithTheWordWhileTheKeyringHangs()
    {
        delegate->start();
        QVERIFY(eventTap);
        QVERIFY(keyring.pause());
        // The refresh runs from the posted events.
        QCoreApplication::processEvents();
        QVERIFY(eventTap);
        type(QStringLiteral("kelp"));
        QVERIFY(!eventTap);
        QVERIFY(delegate->shadeWindows().isEmpty());
    }
};

QTEST_MAIN(HungKeyringTest)
#include "tst_hungkeyring.moc"
