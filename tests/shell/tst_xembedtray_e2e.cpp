// The real program in an XEmbed system tray (trayer), where the program
// draws its own tray menu: a left click on its icon opens the menu there,
// and Ctrl+Q, the key shown next to "Quit Quellpad", quits while it is open.

#include "support/XPeer.h"
#include "support/XTypist.h"
#include "support/Xcb.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

using namespace xpeer;

namespace {

constexpr std::uint32_t controlKey = 0xffe3;
constexpr std::uint32_t qKey = 0x71;

} // namespace

class XEmbedTrayEndToEndTest : public QObject {
    Q_OBJECT

private:
    QProcess tray;
    QProcess program;

    // Something of the program's own is mapped over the tray's corner: its
    // menu, which a click on the icon opens.
    static bool menuIsOpen()
    {
        XPeer peer;
        for (xcb_window_t window : peer.stackingOrder()) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                peer.connection(), xcb_get_window_attributes(peer.connection(), window), nullptr));
            if (attributes && attributes->override_redirect &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        tray.setProcessChannelMode(QProcess::ForwardedChannels);
        tray.start(QStringLiteral("trayer"),
                   {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "40", "--height",
                    "40", "--distance", "0", "--SetDockType", "false", "--SetPartialStrut", "false"});
        QVERIFY(tray.waitForStarted(10000));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(qEnvironmentVariable("QUELLPAD_BINARY_DIR") +
                          QStringLiteral("/src/main/shell/quellpad"),
                      QStringList());
        QVERIFY(program.waitForStarted(10000));
    }
    void cleanupTestCase()
    {
        for (QProcess *each : {&program, &tray}) {
            if (each->state() != QProcess::NotRunning) {
                each->kill();
                each->waitForFinished(5000);
            }
        }
    }

    void leftClickOpensTheMenuAndControlQQuits()
    {
        XTypist typist;
        QVERIFY(typist.isUsable());
        // The icon docks into the tray once both are up; a click on it opens
        // the menu as soon as it is there.
        QDeadlineTimer patience(20000);
        bool opened = false;
        while (!opened && !patience.hasExpired()) {
            typist.moveTo(20, 20);
            typist.click();
            typist.flush();
            opened = QTest::qWaitFor(menuIsOpen, 500);
        }
        QVERIFY(opened);
        QCOMPARE(program.state(), QProcess::Running);

        // The menu takes the keyboard just after it maps; a key typed in
        // between goes elsewhere, so the shortcut is typed until it lands.
        QDeadlineTimer quitting(10000);
        bool quit = false;
        while (!quit && !quitting.hasExpired()) {
            typist.press(controlKey);
            typist.key(qKey);
            typist.release(controlKey);
            typist.flush();
            quit = program.waitForFinished(1000);
        }
        QVERIFY(quit);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(XEmbedTrayEndToEndTest)
#include "tst_xembedtray_e2e.moc"
