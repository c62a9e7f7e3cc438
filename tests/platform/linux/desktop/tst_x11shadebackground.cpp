// A shade is black on screen the moment the server maps it, before the
// program has painted anything: another client's white window beneath must
// not show through while the program is busy. And once no shade is shown,
// the program stops hearing of other windows' moves.

#include "platform/desktop.h"

#include "support/XPeer.h"
#include "support/Xcb.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <thread>

using xpeer::XPeer;

namespace {

// The screen's pixel at a point, as another client reads it back.
std::uint32_t pixelAt(const XPeer &peer, int x, int y)
{
    xcb_connection_t *c = peer.connection();
    xpeer::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, peer.root(), std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return 0xdeadbeef;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    return pixel & 0xffffff;
}

// Another client's white override-redirect window at the top left, mapped;
// it goes with that client's connection.
void whiteUnderlay(const XPeer &peer, int width, int height)
{
    xcb_connection_t *c = peer.connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t white = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, white, peer.root(), 0, 0, std::uint16_t(width),
                      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, white);
    peer.sync();
}

} // namespace

class TestX11ShadeBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blackBeforeTheFirstPaint()
    {
        XPeer peer;
        QVERIFY(peer.isUsable());
        whiteUnderlay(peer, 640, 400);
        QCOMPARE(pixelAt(peer, 100, 100), std::uint32_t(0xffffff));

        auto shadeLevel = platform::createShadeLevel();
        QWidget shade;
        shadeLevel->keepAbove(shade);
        shade.setGeometry(50, 50, 300, 200);
        shade.createWinId();
        shade.show();
        // The map reaches the server; Qt has painted nothing, since its
        // event loop has not run since.
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        xcb_flush(x11->connection());
        // Waited for without running Qt's event loop, which would paint.
        for (int i = 0; i < 200 && !peer.isViewable(xcb_window_t(shade.winId())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QVERIFY(peer.isViewable(xcb_window_t(shade.winId())));
        QCOMPARE(pixelAt(peer, 100, 100), std::uint32_t(0));
        QCOMPARE(pixelAt(peer, 340, 240), std::uint32_t(0));
        QCOMPARE(pixelAt(peer, 400, 300), std::uint32_t(0xffffff));
    }

    // Shades announced before they are shown are all black on screen
    // before Qt has begun showing any of them; one not announced stays off.
    void announcedShadesBlackBeforeAnyIsShown()
    {
        XPeer peer;
        QVERIFY(peer.isUsable());
        whiteUnderlay(peer, 640, 400);
        QCOMPARE(pixelAt(peer, 100, 150), std::uint32_t(0xffffff));
        auto shadeLevel = platform::createShadeLevel();
        QWidget left, right, quiet;
        for (QWidget *shade : {&left, &right, &quiet}) {
            shadeLevel->keepAbove(*shade);
            shade->createWinId();
        }
        left.setGeometry(0, 0, 200, 100);
        right.setGeometry(200, 0, 200, 100);
        quiet.setGeometry(0, 200, 200, 100);
        for (QWidget *shade : {&left, &right}) {
            QEvent announce(QEvent::ShowWindowRequest);
            QCoreApplication::sendEvent(shade, &announce);
        }
        xcb_flush(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
        for (int i = 0; i < 200 && !peer.isViewable(xcb_window_t(right.winId())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QVERIFY(!left.isVisible() && !right.isVisible());
        QVERIFY(peer.isViewable(xcb_window_t(left.winId())));
        QVERIFY(peer.isViewable(xcb_window_t(right.winId())));
        QVERIFY(!peer.isViewable(xcb_window_t(quiet.winId())));
        // Each where its widget is, though Qt has not placed them yet.
        QCOMPARE(pixelAt(peer, 100, 50), std::uint32_t(0));
        QCOMPARE(pixelAt(peer, 300, 50), std::uint32_t(0));
        QCOMPARE(pixelAt(peer, 100, 150), std::uint32_t(0xffffff));
        QCOMPARE(pixelAt(peer, 450, 50), std::uint32_t(0xffffff));

        // Shown afterwards, as always; hidden, they go.
        left.show();
        right.show();
        QVERIFY(QTest::qWaitForWindowExposed(&right));
        left.hide();
        right.hide();
        QTRY_VERIFY(!peer.isViewable(xcb_window_t(left.winId())));
        QTRY_VERIFY(!peer.isViewable(xcb_window_t(right.winId())));
    }

    void otherWindowsGoUnwatchedWithoutAShade()
    {
        XPeer peer;
        auto rootMasks = [&peer] {
            xcb_connection_t *c = peer.connection();
            xpeer::Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, peer.root()), nullptr));
            return attributes ? attributes->all_event_masks : 0u;
        };
        QCOMPARE(rootMasks() & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, 0u);
        auto shadeLevel = platform::createShadeLevel();
        for (int round = 0; round < 2; ++round) {
            auto shade = std::make_unique<QWidget>();
            shadeLevel->keepAbove(*shade);
            shade->setGeometry(0, 0, 200, 100);
            shade->show();
            QVERIFY(QTest::qWaitForWindowExposed(shade.get()));
            QTRY_VERIFY(rootMasks() & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
            shade->hide();
            shade.reset();
            QTRY_COMPARE(rootMasks() & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, 0u);
        }
    }
};

QTEST_MAIN(TestX11ShadeBackground)
#include "tst_x11shadebackground.moc"
