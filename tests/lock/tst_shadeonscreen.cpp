// The shades as the X server shows them while cleaning, read back from the
// screen by another client: every monitor is exactly the picture the view
// draws offscreen for that size, black around the text and the boxes lit as
// far as the word was typed, although a key repaints only the boxes it
// changes.

#include "support/LockHarness.h"
#include "support/ScreenImage.h"
#include "support/XTypist.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>

using xpeer::screenImage;
using xpeer::XPeer;
using xpeer::XTypist;

namespace {

QImage offscreen(QSize size, int matched, qreal ratio)
{
    ShadeView view;
    view.resize(size);
    view.setMatched(matched);
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    view.render(&image);
    return image;
}

bool xrandr(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0;
}

} // namespace

class TestShadeOnScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LockHarness> lock;
    XTypist typist;

    // Whether every monitor shows its shade's picture with matched letters
    // lit. The monitors in the server's pixels, as set up below, in the
    // order Qt lists their screens.
    bool screensShow(int matched, QString *why) const
    {
        const QRect monitors[] = {QRect(0, 0, 800, 800), QRect(800, 0, 480, 600)};
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() != 2) {
            *why = QStringLiteral("%1 screens").arg(screens.size());
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const QRect rect = monitors[i];
            const QImage shown = screenImage(typist, rect);
            // What the view draws for that screen, at the screen's scale.
            const qreal ratio = screens[i]->devicePixelRatio();
            QImage expected = offscreen(screens[i]->geometry().size(), matched, ratio);
            expected.setDevicePixelRatio(1);
            if (shown != expected) {
                // Both pictures go where a failed run's files belong, to be looked at.
                const QString stem =
                    QDir::temp().filePath(QStringLiteral("shade-on-screen-%1").arg(rect.x()));
                shown.save(stem + QStringLiteral("-shown.png"));
                expected.save(stem + QStringLiteral("-expected.png"));
                *why = QStringLiteral("monitor at %1,%2 differs (pictures in %3-*.png)")
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(stem);
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(typist.isUsable(), "no X server with XKB and XTEST");
        // Two monitors of different sizes side by side on the 1280×800 screen
        // (the rectangles screensShow reads back).
        QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("L"),
                        QStringLiteral("800/211x800/211+0+0"), QStringLiteral("screen")}));
        QVERIFY(xrandr({QStringLiteral("--setmonitor"), QStringLiteral("R"),
                        QStringLiteral("480/127x600/158+800+0"), QStringLiteral("none")}));
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        lock = std::make_unique<LockHarness>();
    }
    void cleanupTestCase() { lock.reset(); }

    void eachMonitorShowsTheWholePicture_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("matched");
        QTest::newRow("nothing typed") << QString() << 0;
        QTest::newRow("k") << QStringLiteral("k") << 1;
        QTest::newRow("kel") << QStringLiteral("kel") << 3;
        QTest::newRow("kel, then a wrong letter") << QStringLiteral("kelx") << 0;
    }
    void eachMonitorShowsTheWholePicture()
    {
        QFETCH(QString, typed);
        QFETCH(int, matched);
        lock->delegate->start();
        QVERIFY(eventTap);
        QTRY_VERIFY(lock->shadesOnServer(typist));
        QString why;
        // The whole picture is up before the first key, so that the keys
        // change a shown picture rather than one still to be drawn.
        QTRY_VERIFY2(screensShow(0, &why), qPrintable(why));
        typist.type(typed);
        QTRY_VERIFY(lock->delegate->typedCharacters().endsWith(typed));
        QTRY_VERIFY2(screensShow(matched, &why), qPrintable(why));

        typist.type(QStringLiteral("kelp"));
        QTRY_VERIFY(lock->everythingGivenBack(typist));
    }
};

QTEST_MAIN(TestShadeOnScreen)
#include "tst_shadeonscreen.moc"
