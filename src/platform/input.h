#pragma once

// Input control: every keyboard and pointer event of the session held from
// all other programs and handed to the program, Caps Lock, the permission to
// hold input, and the pointer and cursor while it is held. Named for what the
// program needs; each backend maps that to its system's services (X11 grabs,
// the kernel's input devices, an event tap on macOS) and keeps the promises
// written here.

#include "platform/texts.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// The type numbers the handler sees, the same on every system (they are the
// macOS event tap's). Backends map their own events onto these numbers.
enum EventType : std::uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    // The hold let go of input without the program asking: on X11 the
    // server ended a grab, or the watchdog freed input that went unserved
    // for a second (the program stopped or hung). InputHold::takeAgain
    // takes it again where that is still right.
    HoldSwitchedOff = 0xFFFFFFFEu,
    // The same, because the user switched the hold off; only macOS does
    // (secure input). The handler treats both alike.
    HoldSwitchedOffByUser = 0xFFFFFFFFu,
};

// One event handed to the handler; valid only during the call.
class InputEvent {
public:
    virtual ~InputEvent() = default;
    virtual std::uint32_t type() const = 0;
    // The key's characters in the active layout with modifier keys ignored
    // (Control and Alt/Option do not change them); empty for a key with no
    // characters (a dead key, a function key) and for every non-key event.
    virtual QString charactersIgnoringModifiers() const = 0;
    // The same key's characters in the keymap's first layout that types
    // Latin letters, with the same modifiers ignored; empty when the active
    // layout is that layout, when the keymap has none, and for every non-key
    // event. A word of Latin letters can then be typed on the keys marked
    // with them whatever the active layout (Russian, Greek, Hebrew...), as
    // long as the keymap has a Latin layout beside it, as nearly every one
    // set up for such a language has.
    virtual QString latinCharacters() const { return {}; }
};

// What becomes of an event once the handler has seen it. Backends that
// cannot let an event pass (X11 grabs, held devices) swallow it either way.
enum class EventFate { swallow, pass };

// Called for every event of a hold, on the main thread, in every mode of the
// main loop (also while menus and modal dialogs run). The handler may end
// the hold from inside the call.
using InputHandler = std::function<EventFate(std::uint32_t type, InputEvent &event)>;

// Every keyboard and pointer event of the session, kept from every other
// program and handed to the handler while the hold lives. Destroying it
// gives back whatever it still holds; the handler is not called again.
class InputHold {
public:
    virtual ~InputHold() = default;

    // Gives input back but keeps the hold, which takeAgain can take again.
    virtual void release() = 0;
    // After a release or a HoldSwitchedOff: takes input again. False, with
    // nothing taken, when wasFreed: to the user the cleaning has ended then.
    virtual bool takeAgain() = 0;
    // True once input was given back without the program asking, because
    // the program stopped answering (stopped, hung) and its watchdog freed
    // input and took the program's windows off the screens; also where a
    // hold that waited for held keys before taking input could not take it
    // then. The program gives back then what its stop gives back.
    //
    // The limits: when the program and its watchdog are both stopped (a
    // frozen cgroup), nothing is left to give input back. And input waiting
    // to be read is read in order: after a storm of synthetic events (a
    // million from a misbehaving program), the unlock word takes effect only
    // once the events before it have been read, which takes seconds; no
    // keyboard can produce that.
    virtual bool wasFreed() const = 0;
};

// Caps Lock as the keyboards have it.
class CapsLock {
public:
    virtual ~CapsLock() = default;
    // False also when the state cannot be read.
    virtual bool isOn() = 0;
    // Whether it took is not reported: the next isOn tells.
    virtual void set(bool on) = 0;
};

class InputControl {
public:
    virtual ~InputControl() = default;

    // Holds every keyboard and pointer event of the session (at the head of
    // the stream, before any other program sees it) and hands each to the
    // handler. Null when input may not be held; nothing stays taken then,
    // and holdFailure says why.
    //
    // The X11 limit: while input is held no other client gets a core event,
    // nor an XInput 2 event of a master device or of a physical keyboard; a
    // physical pointing device's XInput 2 events stay hidden only while the
    // pointer is kept still (keepPointerStill(true)), a device the server
    // refuses to hand over only from core and master listeners. But every
    // XInput 2.1+ client that listens for raw events on the root window
    // still gets each key press and release, button and motion (which key,
    // not which character): the X server sends those past every grab. Only
    // holding the devices below the display server (evdev) closes that.
    virtual std::unique_ptr<InputHold> holdInput(InputHandler handler) = 0;
    // Why the latest holdInput came back null.
    virtual HoldFailure holdFailure() const = 0;

    // Null when the state cannot be reached (no display, no XKB).
    virtual std::unique_ptr<CapsLock> openCapsLock() = 0;

    // True when this program may hold input here.
    virtual bool hasInputPermission() = 0;
    // Offers the system's permission prompt where there is one, and returns
    // at once: whoever waits for the permission asks hasInputPermission
    // again.
    virtual void promptForInputPermission() = 0;

    // While input is held, the pointer stays where it is however the mouse
    // moves (true), or follows it again (false). The wish is kept for holds
    // made later.
    virtual void keepPointerStill(bool still) = 0;
    // The cursor is hidden (true) or shown again (false).
    //
    // The Wayland limit: the cursor is the compositor's, drawn as the window
    // under the pointer asks. A shade asks for none, but a pointer that does
    // not move (the devices are held) enters a window mapped under it only
    // when the compositor looks again, and no X client can make it look: a
    // warp of XWayland's pointer does not move the compositor's. sway is
    // asked to look through its own IPC; a compositor that looks only when
    // the pointer moves and takes no such request, as sway did before it
    // was asked, shows the cursor of the window the shade covers until
    // cleaning ends.
    virtual void setCursorHidden(bool hidden) = 0;
};

// The backend chosen for this session.
std::unique_ptr<InputControl> createInputControl();

} // namespace platform
