#pragma once

#include "platform/input.h"
#include "platform/linux/input/X11EventDecoder.h"
#include "platform/linux/input/X11Grabs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class WatchdogProcess;

// The hold on X11: what its grabs (X11Grabs) take on the server is read
// here, from their connection, and handed to the handler and nowhere else.
// The hook into Qt's main loop is a socket notifier on that connection; a
// drain reads what the socket brought and what replies moved into xcb's
// queue, and delivers it in order.
class X11InputHold final : public QObject, public InputHold {
    Q_OBJECT

public:
    using PointerWishes = X11Grabs::PointerWishes;

    // Connects, takes the grabs within about a second and hands what they
    // bring to the handler. Null when there is no display, no XKB, no
    // watchdog, or the grabs could not be taken (nothing stays grabbed then);
    // `failure` says whether another client held them.
    static std::unique_ptr<X11InputHold> take(std::shared_ptr<WatchdogProcess> watchdog, InputHandler handler,
                                              PointerWishes wishes, HoldFailure *failure);
    // The watchdog closed the hold's connection while input was held (this
    // program stood still) and took the program's windows off the screens;
    // the hold then takes nothing again.
    bool wasFreed() const override { return freed_; }
    ~X11InputHold() override;

    void release() override
    {
        released_ = true;
        setEnabled(false);
    }
    // Taking input again where the connection was closed (by the
    // watchdog, or with the server's restart) connects anew.
    bool takeAgain() override;

    void setDetached(bool detached);
    void setCursorHidden(bool hidden);

private:
    // idle → (activate) → enabled ⇄ disabled → (invalidate) → spent. Idle
    // only within take, between connecting and taking the grabs; a hold
    // whose activation failed is spent at once. Disabled: nothing held,
    // because the program asked, the connection was lost or the server
    // ended a grab; enabling takes everything again.
    enum class State { idle, enabled, disabled, spent };

    explicit X11InputHold(std::shared_ptr<WatchdogProcess> watchdog);

    // The connection still works.
    bool isUsable() const;
    // Takes the grabs of an idle hold; false when they could not be taken
    // or nothing could watch over them (nothing stays grabbed then, and the
    // hold is spent).
    bool activate(InputHandler handler, PointerWishes wishes);
    void setEnabled(bool enabled);
    // Releases everything and drops the hook for good; the connection
    // closes with the object.
    void invalidate();
    bool connect();
    void listen();
    void updateReader();
    bool takeInput();
    bool watchInput();

    void drainIdle();
    void drain();
    void connectionLost();
    void handleEvent(const xcb_generic_event_t &event);
    void deliverKey(const X11EventDecoder::GrabEvent &key);
    void grabLost();
    void reconfine();
    void noteLockChange();
    void deliver(std::uint32_t type);

    State state_ = State::idle;
    bool freed_ = false;
    // The program gave input back itself (release), and has not asked for
    // it again since.
    bool released_ = false;
    X11Grabs grabs_;
    std::unique_ptr<X11EventDecoder> decoder_;
    InputHandler handler_;

    // Reads the connection once the hold is activated.
    QSocketNotifier *reader_ = nullptr;
    // Zero-interval single shots: started any number of times before they
    // fire, each runs once.
    QTimer drainSoon_;
    QTimer reconfineSoon_;
};

} // namespace platform
