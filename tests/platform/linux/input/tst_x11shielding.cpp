// Shielding windows stay above every other window while they are shown.

#include "platform/input.h"

#include "support/XPeer.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <thread>

using xpeer::XPeer;

namespace {

bool isAbove(const XPeer &client, const QWidget &shield, xcb_window_t other)
{
    const QList<xcb_window_t> order = client.stackingOrder();
    const qsizetype shieldAt = order.indexOf(static_cast<xcb_window_t>(shield.winId()));
    const qsizetype otherAt = order.indexOf(other);
    return shieldAt >= 0 && otherAt >= 0 && shieldAt > otherAt;
}

// Whether the shield is above other within ms, waited for on this thread
// without running its event loop.
bool aboveWithoutTheLoop(const XPeer &client, const QWidget &shield, xcb_window_t other, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (isAbove(client, shield, other))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return isAbove(client, shield, other);
}

} // namespace

class TestX11Shielding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptAboveOtherWindows();
    void keptAboveWhileTheEventLoopIsBusy();
};

void TestX11Shielding::keptAboveOtherWindows()
{
    auto control = platform::createInputControl();
    XPeer client;
    auto shield = std::make_unique<QWidget>();
    control->setShieldingLevel(*shield);
    const Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
    QCOMPARE(shield->windowFlags() & flags, flags);
    shield->setGeometry(0, 0, 640, 400);
    shield->show();
    QVERIFY(QTest::qWaitForWindowExposed(shield.get()));

    const xcb_window_t early = client.createWindow(QRect(10, 10, 100, 100));
    QTRY_VERIFY(isAbove(client, *shield, early));

    // A new override-redirect window lands on top; the shield climbs back.
    const xcb_window_t intruder = client.createWindow(QRect(20, 20, 200, 200), true);
    QTRY_VERIFY(isAbove(client, *shield, intruder));
    // So does raising one that is already there.
    client.raise(early);
    QTRY_VERIFY(isAbove(client, *shield, early));
    QVERIFY(isAbove(client, *shield, intruder));

    // A shield shown again after hiding is kept on top again.
    shield->hide();
    QTest::qWait(50);
    shield->show();
    QVERIFY(QTest::qWaitForWindowExposed(shield.get()));
    client.raise(intruder);
    QTRY_VERIFY(isAbove(client, *shield, intruder));

    // A destroyed shield is forgotten; the next one is kept above as well.
    shield.reset();
    client.createWindow(QRect(30, 30, 50, 50), true);
    QTest::qWait(50);
    auto next = std::make_unique<QWidget>();
    control->setShieldingLevel(*next);
    next->setGeometry(640, 0, 640, 400);
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.get()));
    const xcb_window_t last = client.createWindow(QRect(700, 20, 200, 200), true);
    QTRY_VERIFY(isAbove(client, *next, last));
}

void TestX11Shielding::keptAboveWhileTheEventLoopIsBusy()
{
    auto control = platform::createInputControl();
    XPeer client;
    auto shield = std::make_unique<QWidget>();
    control->setShieldingLevel(*shield);
    shield->setGeometry(0, 0, 640, 400);
    shield->show();
    QVERIFY(QTest::qWaitForWindowExposed(shield.get()));
    const xcb_window_t intruder = client.createWindow(QRect(20, 20, 200, 200), true);
    QTRY_VERIFY(isAbove(client, *shield, intruder));

    // The program's loop is held up (here: this thread sleeps) while a
    // window raises itself again and again; the shield climbs back each time.
    for (int i = 0; i < 5; ++i) {
        client.raise(intruder);
        QVERIFY2(aboveWithoutTheLoop(client, *shield, intruder, 2000), qPrintable(QString::number(i)));
    }

    // Hidden, it is no longer raised: the root's moves are not watched.
    shield->hide();
    QCoreApplication::processEvents();
    client.raise(intruder);
    QVERIFY(!aboveWithoutTheLoop(client, *shield, intruder, 200));
}

QTEST_MAIN(TestX11Shielding)
#include "tst_x11shielding.moc"
