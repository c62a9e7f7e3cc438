// The pictures the server keeps for a shield, as another client reads them
// back from the screen: each shows in its place exactly as handed over, a
// place shows only its latest picture, a picture larger than one request
// arrives whole, and the server redraws them after another window covered
// them without the program drawing anything.

#include "platform/input.h"

#include "support/ScreenImage.h"
#include "support/XPeer.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdlib>

using xpeer::screenImage;
using xpeer::XPeer;

namespace {

// A picture no two rows or columns of which are alike, so that a shifted,
// cut or reordered copy differs.
QImage pattern(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + seed) & 0xff, (y * 3 + seed) & 0xff, ((x + y) * 5 + y / 256) & 0xff);
    }
    return image;
}

// The pictures go on the toolkit's connection: a round trip on it returns
// once the server has handled every request sent before, which another
// client's round trip would not wait for.
void serverHasShown()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (c)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QImage black(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

class TestX11ShieldPictures : public QObject {
    Q_OBJECT

private:
    XPeer peer;
    std::unique_ptr<platform::InputControl> control = platform::createInputControl();

    // A shown shield at the screen's top left, with its black background.
    std::unique_ptr<QWidget> shownShield(QSize size)
    {
        auto shield = std::make_unique<QWidget>();
        control->setShieldingLevel(*shield);
        shield->setGeometry(QRect(QPoint(0, 0), size));
        shield->createWinId();
        shield->setUpdatesEnabled(false);
        shield->show();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(shield.get()));
        }();
        return shield;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(peer.isUsable(), "no X server"); }

    void eachPlaceShowsItsLatestPicture()
    {
        const auto shield = shownShield(QSize(400, 300));
        auto pictures = control->shieldPictures(*shield);
        QVERIFY(pictures);
        const QImage first = pattern(QSize(37, 21), 0), second = pattern(QSize(37, 21), 90);
        const QImage wide = pattern(QSize(60, 9), 40);
        const int a = pictures->keep(first), b = pictures->keep(second), c = pictures->keep(wide);
        QVERIFY(a >= 0 && b >= 0 && c >= 0);

        pictures->show(0, QPoint(10, 12), a);
        pictures->show(1, QPoint(200, 150), c);
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(10, 12, 37, 21)), first);
        QCOMPARE(screenImage(peer, QRect(200, 150, 60, 9)), wide);

        // Another picture in the same place replaces the first.
        pictures->show(0, QPoint(10, 12), b);
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(10, 12, 37, 21)), second);

        // A place moved, and given a picture of another size, leaves black
        // where it was; the other place stays as it is.
        pictures->show(0, QPoint(100, 40), c);
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(100, 40, 60, 9)), wide);
        QCOMPARE(screenImage(peer, QRect(10, 12, 37, 21)), black(QSize(37, 21)));
        QCOMPARE(screenImage(peer, QRect(200, 150, 60, 9)), wide);

        // Gone with their holder: the shield is plain black again.
        pictures.reset();
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(100, 40, 60, 9)), black(QSize(60, 9)));
    }

    void aPictureLargerThanOneRequestArrivesWhole()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        QVERIFY(x11);
        // Wide enough that its rows fill more than one request of the most
        // the server takes; only its bottom rows, where the requests meet,
        // and a little more are on screen.
        const std::size_t most = std::size_t(xcb_get_maximum_request_length(x11->connection())) * 4;
        const int width = 2048;
        const int rowsPerRequest = int(most / (width * 4));
        const int height = rowsPerRequest + 40;
        const auto shield = shownShield(QSize(400, 300));
        auto pictures = control->shieldPictures(*shield);
        QVERIFY(pictures);
        const QImage big = pattern(QSize(width, height), 7);
        const int picture = pictures->keep(big);
        QVERIFY(picture >= 0);
        // Placed so the rows around the first request's end show at the top.
        const int top = rowsPerRequest - 60;
        pictures->show(0, QPoint(0, -top), picture);
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(0, 0, 400, 100)), big.copy(0, top, 400, 100));
    }

    void uncoveredPicturesComeBackWithoutTheProgram()
    {
        const auto shield = shownShield(QSize(400, 300));
        auto pictures = control->shieldPictures(*shield);
        QVERIFY(pictures);
        const QImage image = pattern(QSize(120, 80), 3);
        pictures->show(0, QPoint(40, 30), pictures->keep(image));
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(40, 30, 120, 80)), image);

        // Another client's window over it and away again, while this
        // program's event loop does not run.
        XPeer other;
        const xcb_window_t cover = other.createWindow(QRect(0, 0, 300, 200), true);
        QCOMPARE(screenImage(peer, QRect(40, 30, 120, 80)).pixel(5, 5), qRgb(255, 255, 255));
        xcb_destroy_window(other.connection(), cover);
        other.sync();
        serverHasShown();
        QCOMPARE(screenImage(peer, QRect(40, 30, 120, 80)), image);
    }
};

QTEST_MAIN(TestX11ShieldPictures)
#include "tst_x11shieldpictures.moc"
