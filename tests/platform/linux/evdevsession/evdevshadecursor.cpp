// A shade as the Wayland session's backend shows it, for the compositor
// test that looks at the cursor: a black shade on every screen
// of the X display (XWayland), then the cursor hidden as the lock hides it
// once input is taken. Prints "hidden" when it has; then, given "show" on
// its input, takes the shades away and shows the cursor again as the lock's
// end does, and prints "shown". Input itself is not taken: the machine that
// runs the test has no devices.

#include "platform/linux/desktop/X11ShadeLevel.h"
#include "platform/linux/evdevsession/X11EvdevDisplay.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    platform::X11EvdevDisplay display;
    platform::X11ShadeLevel shadeLevel;
    std::vector<std::unique_ptr<QWidget>> shades;
    for (QScreen *screen : QGuiApplication::screens()) {
        auto shade = std::make_unique<QWidget>();
        QPalette palette = shade->palette();
        palette.setColor(QPalette::Window, Qt::black);
        shade->setPalette(palette);
        shade->setAutoFillBackground(true);
        shadeLevel.keepAbove(*shade);
        shade->setGeometry(screen->geometry());
        shade->show();
        shades.push_back(std::move(shade));
    }
    for (const auto &shade : shades)
        if (!QTest::qWaitForWindowExposed(shade.get()) || !shadeLevel.covers(*shade))
            return 1;
    display.setCursorHidden(true);
    std::printf("hidden\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        if (QByteArray(line, got).trimmed() != "show")
            return;
        shades.clear();
        display.setCursorHidden(false);
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return application.exec();
}
