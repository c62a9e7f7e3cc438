#pragma once

#include "platform/input.h"
#include "platform/linux/input/X11ShieldRaiser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace platform {

// Keeps the shielding windows above every other window. They are
// override-redirect, so no window manager stacks them; instead the root
// window is watched, on a connection and thread of their own (the raiser),
// and whenever another top-level window is mapped, or restacked above a
// shield, the shown shields are raised again at once.
class X11ShieldingWindows final : public QObject {
    Q_OBJECT

public:
    X11ShieldingWindows();
    ~X11ShieldingWindows() override;

    void add(QWidget &window);
    // Pictures the server keeps for a shield, made on the toolkit's
    // connection; null where it keeps none that fit.
    static std::unique_ptr<ShieldPictures> pictures(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void mapBlack(QWidget &window);
    bool ensureRaiser();
    void scheduleRaise();
    void raiseAll();

    std::unique_ptr<X11ShieldRaiser> raiser_;
    // Shields currently shown; a hidden one is dropped and comes back when
    // it is shown again, a destroyed one simply disappears.
    QList<QPointer<QWidget>> shown_;
    // One raise per turn of the loop, however many shields were shown.
    QTimer raiseSoon_;
};

} // namespace platform
