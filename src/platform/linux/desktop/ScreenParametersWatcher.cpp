/*
 * Funnels Qt's screen signals into one zero-interval single-shot timer, whose timeout is emitted
 * as changed(). The constructor hooks up the screens already present, and screenAdded hooks up
 * later ones.
 */
#include "platform/linux/desktop/ScreenParametersWatcher.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

ScreenParametersWatcher::ScreenParametersWatcher(QObject *parent) : QObject(parent)
{
    gather_.setSingleShot(true);
    // Zero fires on return to the event loop; three signals before that restart the timer and give
    // one changed().
    gather_.setInterval(0);
    connect(&gather_, &QTimer::timeout, this, &ScreenParametersWatcher::changed);
    if (!qGuiApp)
        return;
    connect(
        qGuiApp, &QGuiApplication::screenAdded, this,
        [this](QScreen *screen) {
            watch(screen);
            gather_.start();
        });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { gather_.start(); });
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
}

void ScreenParametersWatcher::watch(QScreen *screen)
{
    connect(
        screen, &QScreen::geometryChanged, this, [this] { gather_.start(); });
}

} // namespace platform
