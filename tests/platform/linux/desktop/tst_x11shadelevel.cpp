// Shades stay above every other window while they are shown.

#include "platform/desktop.h"

#include "support/XPeer.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using xpeer::XPeer;

namespace {

bool isAbove(const XPeer &client, const QWidget &shade, xcb_window_t other)
{
    const QList<xcb_window_t> order = client.stackingOrder();
    const qsizetype shadeAt = order.indexOf(static_cast<xcb_window_t>(shade.winId()));
    const qsizetype otherAt = order.indexOf(other);
    return shadeAt >= 0 && otherAt >= 0 && shadeAt > otherAt;
}

} // namespace

class TestX11ShadeLevel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptAboveOtherWindows();
};

void TestX11ShadeLevel::keptAboveOtherWindows()
{
    auto shadeLevel = platform::createShadeLevel();
    XPeer client;
    auto shade = std::make_unique<QWidget>();
    shadeLevel->keepAbove(*shade);
    const Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
    QCOMPARE(shade->windowFlags() & flags, flags);
    shade->setGeometry(0, 0, 640, 400);
    shade->show();
    QVERIFY(QTest::qWaitForWindowExposed(shade.get()));

    const xcb_window_t early = client.createWindow(QRect(10, 10, 100, 100));
    QTRY_VERIFY(isAbove(client, *shade, early));

    // A new override-redirect window lands on top; the shade climbs back.
    const xcb_window_t intruder = client.createWindow(QRect(20, 20, 200, 200), true);
    QTRY_VERIFY(isAbove(client, *shade, intruder));
    // So does raising one that is already there.
    client.raise(early);
    QTRY_VERIFY(isAbove(client, *shade, early));
    QVERIFY(isAbove(client, *shade, intruder));

    // A shade shown again after hiding is kept on top again.
    shade->hide();
    QTest::qWait(50);
    shade->show();
    QVERIFY(QTest::qWaitForWindowExposed(shade.get()));
    client.raise(intruder);
    QTRY_VERIFY(isAbove(client, *shade, intruder));

    // A destroyed shade is forgotten; the next one is kept above as well.
    shade.reset();
    client.createWindow(QRect(30, 30, 50, 50), true);
    QTest::qWait(50);
    auto next = std::make_unique<QWidget>();
    shadeLevel->keepAbove(*next);
    next->setGeometry(640, 0, 640, 400);
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.get()));
    const xcb_window_t last = client.createWindow(QRect(700, 20, 200, 200), true);
    QTRY_VERIFY(isAbove(client, *next, last));
}

QTEST_MAIN(TestX11ShadeLevel)
#include "tst_x11shadelevel.moc"
