// Shielding windows stay above every other window while they are shown.

#include "platform/input.h"

#include "support/XPeer.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using xpeer::XPeer;

namespace {

bool isAbove(const XPeer &client, const QWidget &shield, xcb_window_t other)
{
    const QList<xcb_window_t> order = client.stackingOrder();
    const qsizetype shieldAt = order.indexOf(static_cast<xcb_window_t>(shield.winId()));
    const qsizetype otherAt = order.indexOf(other);
    return shieldAt >= 0 && otherAt >= 0 && shieldAt > otherAt;
}

} // namespace

class TestX11Shielding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptAboveOtherWindows();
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

QTEST_MAIN(TestX11Shielding)
#include "tst_x11shielding.moc"
