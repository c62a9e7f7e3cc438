// Shades made ready while idle: one native, unshown window per screen,
// sized to it; handed out once each, never one that no longer fits its
// screen, and gone with the holder.

#include "main/lock/ReadyShades.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

class TestReadyShades : public QObject {
    Q_OBJECT

    // Makes plain native windows the way the program makes its shades, and
    // counts them.
    struct Maker {
        int made = 0;
        QWidget *operator()(QScreen *screen)
        {
            ++made;
            auto *window = new QWidget;
            window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
            window->createWinId();
            window->windowHandle()->setScreen(screen);
            window->setGeometry(screen->geometry());
            return window;
        }
    };

private Q_SLOTS:
    void oneUnshownWindowPerScreenHandedOutOnce()
    {
        Maker maker;
        ReadyShades ready([&maker](QScreen *s) { return maker(s); });
        ready.prepare();
        ready.prepare(); // nothing changed: nothing made again
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(maker.made, screens.size());
        QCOMPARE(ready.count(), screens.size());

        for (QScreen *screen : screens) {
            std::unique_ptr<QWidget> shade(ready.take(screen));
            QVERIFY(shade);
            QVERIFY(shade->internalWinId());
            QVERIFY(!shade->isVisible());
            QCOMPARE(shade->geometry(), screen->geometry());
            QCOMPARE(shade->windowHandle()->screen(), screen);
            QVERIFY(!ready.take(screen));
        }
        QCOMPARE(ready.count(), 0);
    }

    // A window whose size no longer matches its screen's (the screen
    // changed, or someone moved it) is not handed out, and preparing again
    // replaces it.
    void staleWindowReplaced()
    {
        Maker maker;
        ReadyShades ready([&maker](QScreen *s) { return maker(s); });
        ready.prepare();
        QScreen *screen = QGuiApplication::primaryScreen();
        const int madeBefore = maker.made;

        // Knock one off its screen's geometry while it is held.
        QWidget *held = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->isVisible() && w->geometry() == screen->geometry())
                held = w;
        QVERIFY(held);
        QPointer<QWidget> stale(held);
        stale->setGeometry(screen->geometry().adjusted(0, 0, -10, -10));
        QVERIFY(!ready.take(screen));

        ready.prepare();
        QVERIFY(!stale);
        QCOMPARE(maker.made, madeBefore + 1);
        std::unique_ptr<QWidget> fresh(ready.take(screen));
        QVERIFY(fresh);
        QCOMPARE(fresh->geometry(), screen->geometry());
    }

    void heldWindowsGoWithTheHolder()
    {
        Maker maker;
        QList<QPointer<QWidget>> made;
        {
            ReadyShades ready([&](QScreen *s) {
                QWidget *w = maker(s);
                made.append(w);
                return w;
            });
            ready.prepare();
            QVERIFY(!made.isEmpty());
        }
        for (const QPointer<QWidget> &w : made)
            QVERIFY(!w);
    }
};

QTEST_MAIN(TestReadyShades)
#include "tst_readyshades.moc"
