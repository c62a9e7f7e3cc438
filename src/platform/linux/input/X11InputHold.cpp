#include "platform/linux/input/X11InputHold.h"

#include "platform/linux/x11/XcbReply.h"

#include <QPointer>
#include <QSocketNotifier>

#include <optional>

namespace platform {

namespace {

// One event as the hold hands it to the handler: its type number and,
// for keys, the key's characters. Those are decoded only when asked for (the
// handler wants them for key presses alone), from the keyboard state of the
// moment the event was read: the event lives only during the call.
class X11InputEvent final : public InputEvent {
public:
    explicit X11InputEvent(std::uint32_t type) : type_(type) {}
    X11InputEvent(std::uint32_t type, const X11EventDecoder &decoder, xcb_keycode_t keycode,
                  bool fromHeldDevice = false)
        : type_(type), decoder_(&decoder), keycode_(keycode), fromHeldDevice_(fromHeldDevice)
    {
    }

    std::uint32_t type() const override { return type_; }
    QString charactersIgnoringModifiers() const override
    {
        if (!characters_) {
            characters_ =
                decoder_ ? decoder_->charactersIgnoringModifiers(keycode_, fromHeldDevice_) : QString();
        }
        return *characters_;
    }
    QString latinCharacters() const override
    {
        return decoder_ ? decoder_->latinCharacters(keycode_, fromHeldDevice_) : QString();
    }

private:
    std::uint32_t type_;
    const X11EventDecoder *decoder_ = nullptr;
    xcb_keycode_t keycode_ = 0;
    bool fromHeldDevice_ = false;
    mutable std::optional<QString> characters_;
};

} // namespace

X11InputHold::X11InputHold(std::shared_ptr<WatchdogProcess> watchdog) : grabs_(std::move(watchdog))
{
    drainSoon_.setSingleShot(true);
    drainSoon_.setInterval(0);
    QObject::connect(&drainSoon_, &QTimer::timeout, this, &X11InputHold::drain);
    reconfineSoon_.setSingleShot(true);
    reconfineSoon_.setInterval(0);
    QObject::connect(&reconfineSoon_, &QTimer::timeout, this, &X11InputHold::reconfine);
}

std::unique_ptr<X11InputHold> X11InputHold::take(std::shared_ptr<WatchdogProcess> watchdog,
                                                 InputHandler handler, PointerWishes wishes,
                                                 HoldFailure *failure)
{
    *failure = HoldFailure::other;
    if (!watchdog)
        return nullptr;
    std::unique_ptr<X11InputHold> hold(new X11InputHold(std::move(watchdog)));
    if (!hold->connect())
        return nullptr;
    if (!hold->activate(std::move(handler), wishes)) {
        if (hold->grabs_.refusedAsHeld())
            *failure = HoldFailure::inputHeld;
        return nullptr;
    }
    return hold;
}

bool X11InputHold::isUsable() const
{
    return state_ != State::spent && grabs_.isUsable();
}

bool X11InputHold::connect()
{
    // Whatever belonged to an earlier connection went with it. Its reader
    // may be the one being served right now, so it goes once that is over.
    if (reader_) {
        reader_->setEnabled(false);
        reader_->deleteLater();
        reader_ = nullptr;
    }
    decoder_.reset();
    if (!grabs_.connect())
        return false;
    // Without XKB no key could be decoded, so the unlock word could never be
    // typed: better no lock at all than one nobody can open.
    decoder_ = std::make_unique<X11EventDecoder>(grabs_.connection());
    if (!decoder_->isReady() || !grabs_.prepare())
        return false;
    if (const auto &noted = grabs_.notedLocks())
        decoder_->setGroupOverride(noted->group);
    listen();
    return true;
}

void X11InputHold::listen()
{
    reader_ = new QSocketNotifier(xcb_get_file_descriptor(grabs_.connection()), QSocketNotifier::Read, this);
    QObject::connect(reader_, &QSocketNotifier::activated, this, &X11InputHold::drain);
    updateReader();
}

void X11InputHold::updateReader()
{
    if (reader_)
        reader_->setEnabled(state_ != State::spent);
}

X11InputHold::~X11InputHold()
{
    // The grabs are released on the server before the connection closes (a
    // member): closing it would drop them too, but the server learns of that
    // only some time later. The confinement window goes with the connection.
    invalidate();
    delete reader_;
    reader_ = nullptr;
}

bool X11InputHold::activate(InputHandler handler, PointerWishes wishes)
{
    if (state_ != State::idle || !isUsable())
        return false;
    state_ = State::disabled;
    updateReader();
    drainIdle();
    handler_ = std::move(handler);
    grabs_.setWishes(wishes);
    if (!takeInput()) {
        state_ = State::spent;
        return false;
    }
    // The layout and the locks of this moment are the ones the unlock word
    // is typed in, whatever group keys the wiping brushes.
    if (grabs_.noteLocks())
        decoder_->setGroupOverride(grabs_.notedLocks()->group);
    if (!watchInput()) {
        state_ = State::spent;
        return false;
    }
    state_ = State::enabled;
    updateReader();
    drainSoon_.start();
    return true;
}

bool X11InputHold::takeInput()
{
    const bool taken = grabs_.take();
    // Anything that queued while the grabs' replies were awaited is read by
    // a drain: the socket notifier would not see it again.
    drainSoon_.start();
    if (taken)
        decoder_->startHeldDeviceState();
    return taken;
}

bool X11InputHold::watchInput()
{
    // Input held with nobody to free it if this program stops is worse than
    // no lock at all.
    if (!grabs_.watch()) {
        grabs_.release();
        drainSoon_.start();
        return false;
    }
    grabs_.applyCursor();
    return true;
}

void X11InputHold::setEnabled(bool enabled)
{
    if (state_ == State::idle || state_ == State::spent)
        return;
    if (!enabled) {
        grabs_.unwatch();
        state_ = State::disabled;
        if (isUsable()) {
            grabs_.release();
            drainSoon_.start();
        }
        return;
    }
    // Input the watchdog gave back stays given back.
    if (freed_)
        return;
    // A connection closed under the hold is made anew.
    if (!isUsable() && !connect()) {
        state_ = State::disabled;
        return;
    }
    if (state_ == State::enabled && grabs_.isHeld())
        return;
    state_ = takeInput() && watchInput() ? State::enabled : State::disabled;
}

bool X11InputHold::takeAgain()
{
    released_ = false;
    setEnabled(true);
    return !freed_;
}

void X11InputHold::invalidate()
{
    if (state_ == State::spent)
        return;
    setEnabled(false);
    state_ = State::spent;
    updateReader();
    grabs_.setCursorHidden(false);
}

void X11InputHold::setDetached(bool detached)
{
    if (state_ == State::spent)
        return;
    grabs_.setDetached(detached);
    drainSoon_.start();
}

void X11InputHold::setCursorHidden(bool hidden)
{
    if (state_ != State::spent)
        grabs_.setCursorHidden(hidden);
}

void X11InputHold::drainIdle()
{
    // Nothing is grabbed yet: all that can arrive is the keyboard's state and
    // keymap, which the decoder follows.
    xcb_connection_t *c = grabs_.connection();
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        decoder_->handleEvent(*event);
}

void X11InputHold::drain()
{
    if (!isUsable())
        return;
    QPointer<X11InputHold> alive(this);
    // One read of the socket, then what it brought: a second read would only
    // find the socket empty, and the notifier wakes us again for more. The
    // connection is asked for anew each time: a handler that enables the
    // hold again may have replaced it.
    bool readSocket = true;
    while (alive && state_ != State::spent) {
        xcb_connection_t *c = grabs_.connection();
        XcbReply<xcb_generic_event_t> event(readSocket ? xcb_poll_for_event(c)
                                                       : xcb_poll_for_queued_event(c));
        readSocket = false;
        if (!event)
            break;
        handleEvent(*event);
    }
    if (alive && state_ != State::spent && grabs_.connection() &&
        xcb_connection_has_error(grabs_.connection()))
        connectionLost();
}

void X11InputHold::connectionLost()
{
    // The connection is gone, and with it every grab: stop listening to a
    // descriptor that would report end-of-file for ever.
    if (reader_)
        reader_->setEnabled(false);
    // Lost while input was to be held: held, or switched off by the server
    // and asked for again, which a closed connection cannot give.
    if (state_ == State::idle || state_ == State::spent || released_ || freed_)
        return;
    // Only the watchdog closes the connection of a hold that holds input (a server that went
    // away takes Qt's with it): it freed input and took the shades away
    // because this program stood still. To the user cleaning has ended, so
    // the handler hears of it and ends it here too.
    state_ = State::disabled;
    freed_ = true;
    grabs_.unwatch();
    deliver(HoldSwitchedOff);
}

void X11InputHold::handleEvent(const xcb_generic_event_t &event)
{
    switch (decoder_->handleEvent(event)) {
    case X11EventDecoder::XkbKind::notXkb:
        break;
    case X11EventDecoder::XkbKind::lockChanged:
        if (state_ == State::enabled)
            noteLockChange();
        return;
    case X11EventDecoder::XkbKind::xkb:
        return;
    }
    // Sent events are not input; only what the grabs deliver counts.
    if (event.response_type & 0x80)
        return;
    if (state_ != State::enabled)
        return;
    if (grabs_.endsAGrab(event)) {
        grabLost();
        return;
    }
    const X11EventDecoder::GrabEvent input = decoder_->readGrabEvent(event, grabs_.deviceOpcode());
    switch (input.kind) {
    case X11EventDecoder::GrabEvent::Kind::ignored:
        break;
    case X11EventDecoder::GrabEvent::Kind::key:
        deliverKey(input);
        break;
    case X11EventDecoder::GrabEvent::Kind::button:
        deliver(input.type);
        break;
    case X11EventDecoder::GrabEvent::Kind::motion:
        // Held still, the pointer cannot move; that it did means the server
        // let go of the confinement, which it does for any client that asks
        // for the pointer grab, even when refused. Asked again, the server
        // confines it anew and puts it back in the window.
        if (!input.fromHeldDevice && grabs_.isConfining())
            reconfineSoon_.start();
        deliver(input.type);
        break;
    case X11EventDecoder::GrabEvent::Kind::devicesChanged:
        // A device plugged in (or enabled) while input is held is taken too.
        grabs_.takeNewDevices();
        break;
    }
}

void X11InputHold::reconfine()
{
    if (state_ == State::enabled && isUsable() && grabs_.reconfine())
        drainSoon_.start();
}

void X11InputHold::grabLost()
{
    // The server ended a grab (another client unmapped the confinement
    // window, a key combination that ends grabs): what is left goes too, so
    // that the hold is plainly off, and the handler hears of it and takes
    // everything again.
    //
    // When the watchdog kills the hold's connection, the server's ending of
    // the grabs can reach it before the connection's end does: the
    // connection is asked whether it still lives, so that input the watchdog
    // freed is not taken again.
    const XcbReply<xcb_get_input_focus_reply_t> alive(
        xcb_get_input_focus_reply(grabs_.connection(), xcb_get_input_focus(grabs_.connection()), nullptr));
    if (!alive) {
        connectionLost();
        return;
    }
    state_ = State::disabled;
    grabs_.unwatch();
    grabs_.release();
    drainSoon_.start();
    deliver(HoldSwitchedOff);
}

void X11InputHold::noteLockChange()
{
    grabs_.keepLocks({decoder_->lockedModifiers(), decoder_->lockedGroup()});
    // The server changes a lock on a key's release too (Caps Lock held down
    // and let go), and other programs may change one at any time: whoever
    // keeps a lock as it was hears of every change, as of a modifier key.
    // A modifier key's press is reported as such already.
    const std::optional<xcb_keycode_t> press = decoder_->lastLockChangePress();
    if (decoder_->lastLockedModifiersChanged() && !(press && decoder_->isModifierKey(*press)))
        deliver(FlagsChanged);
}

void X11InputHold::deliver(std::uint32_t type)
{
    X11InputEvent event(type);
    // A copy: the handler may end the hold, and with it the one it holds.
    const InputHandler handler = handler_;
    handler(type, event);
}

void X11InputHold::deliverKey(const X11EventDecoder::GrabEvent &key)
{
    // The handler may end the hold (the unlock word).
    const QPointer<X11InputHold> alive(this);
    {
        X11InputEvent event(key.type, *decoder_, key.keycode, key.fromHeldDevice);
        // What the handler decides cannot be done: a grabbed event has no
        // way back into the stream, so it is swallowed either way.
        const InputHandler handler = handler_;
        handler(key.type, event);
    }
    // A held device's key changes no state on the server, so the decoder
    // follows it, after the key was read in the state before it, as the
    // server reads its keys.
    if (alive && key.fromHeldDevice)
        decoder_->noteHeldDeviceKey(key.keycode, key.pressed);
}

} // namespace platform
