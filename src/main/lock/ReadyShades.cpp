/*
 * Holds unshown windows until a screen needs one. prepare() deletes those that no longer fit
 * before it fills the gaps, take() passes ownership to the caller, and clear() deletes whatever is
 * still held.
 */
#include "main/lock/ReadyShades.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

ReadyShades::ReadyShades(std::function<QWidget *(QScreen *)> make, QObject *parent)
    : QObject(parent), make_(std::move(make))
{
}

ReadyShades::~ReadyShades()
{
    clear();
}

bool ReadyShades::fits(const QWidget &shade, const QScreen *screen)
{
    const QWindow *window = shade.windowHandle();
    return window && window->screen() == screen && shade.geometry() == screen->geometry();
}

void ReadyShades::prepare()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    shades_.removeIf([&screens](const QPointer<QWidget> &shade) {
        const QWindow *window = shade ? shade->windowHandle() : nullptr;
        if (window && screens.contains(window->screen()) && fits(*shade, window->screen()))
            return false;
        // The pointer is null when the shade was destroyed elsewhere; the delete then does nothing
        // and the entry is dropped.
        delete shade.data();
        return true;
    });
    for (QScreen *screen : screens) {
        const bool ready =
            std::any_of(shades_.cbegin(), shades_.cend(), [screen](const QPointer<QWidget> &s) {
                // Needs a native window in every entry: the pass above kept only such shades, and
                // make_ has to return them.
                return s->windowHandle()->screen() == screen;
            });
        if (!ready) {
            if (QWidget *shade = make_(screen))
                shades_.append(shade);
        }
    }
}

QWidget *ReadyShades::take(QScreen *screen)
{
    // Fit is tested again because the screen may have changed since prepare(); a shade that fails
    // stays held.
    for (qsizetype i = 0; i < shades_.size(); ++i)
        if (shades_[i] && fits(*shades_[i], screen))
            return shades_.takeAt(i).data();
    return nullptr;
}

void ReadyShades::clear()
{
    for (const QPointer<QWidget> &shade : std::as_const(shades_))
        delete shade.data();
    shades_.clear();
}
