#pragma once

// Input control: the system-wide event tap, the caps-lock state, the trust
// check, the pointer and cursor, and the level that puts a window above all
// others. Modelled on the macOS services (CGEventTap, IOHIDSystem,
// AXIsProcessTrusted, CGAssociateMouseAndMouseCursorPosition,
// CGShieldingWindowLevel) so that the program logic reads the same on every
// system; each backend keeps what the macOS call promises its caller.

#include "platform/texts.h"

#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

namespace platform {

// Event type numbers exactly as the macOS event tap reports them. Backends
// map their own events onto these numbers.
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
    // On X11: the tap's grabs ended without the program asking, because its
    // watchdog helper freed input that went unserved for a second (the
    // program stopped or hung) or the server ended a grab; enabling the tap
    // takes them again. X11 never reports TapDisabledByUserInput.
    TapDisabledByTimeout = 0xFFFFFFFEu,
    TapDisabledByUserInput = 0xFFFFFFFFu,
};

// One event handed to the tap callback; valid only during the callback.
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

// Opaque and unused by the program; kept so the callback has the macOS form.
struct TapProxy;

// Returning the event lets it pass, returning null deletes it. Backends that
// cannot let an event pass (X11 grabs) delete it either way.
using TapCallback = InputEvent *(*)(TapProxy *proxy, std::uint32_t type, InputEvent *event, void *userInfo);

// The tap's port. Destroying it releases whatever the tap still holds.
class EventTap {
public:
    virtual ~EventTap() = default;
};

// The tap's hook into the main event loop.
class TapSource {
public:
    virtual ~TapSource() = default;
};

class InputControl {
public:
    virtual ~InputControl() = default;

    // Taps every keyboard and pointer event of the session (an active filter
    // at the head of the stream). The tap is enabled when it comes back.
    // Returns null when input may not be tapped; nothing stays taken then.
    // The callback runs on the main thread once the tap's source has been
    // added to the main run loop.
    //
    // The X11 limit: while the tap is enabled no other client gets a core
    // event, nor an XInput 2 event of a master device or of a physical
    // keyboard; a physical pointing device's XInput 2 events stay hidden only
    // while the pointer is detached (associateMouseAndCursorPosition(false)),
    // a device the server refuses to hand over only from core and master
    // listeners. But every XInput 2.1+ client that listens for raw events on
    // the root window still gets each key press and release, button and
    // motion (which key, not which character): the X server sends those past
    // every grab. Only an interception below the display server (evdev)
    // closes that.
    virtual std::unique_ptr<EventTap> tapCreate(TapCallback callback, void *userInfo) = 0;
    // Why the latest tapCreate returned null.
    virtual TapFailure tapFailure() const = 0;
    // Events reach the callback (true) or stop (false).
    virtual void tapEnable(EventTap &tap, bool enable) = 0;
    virtual std::unique_ptr<TapSource> createRunLoopSource(EventTap &tap) = 0;
    // The callback runs on the main thread in every mode of the main loop,
    // also while menus and modal dialogs run.
    virtual void addToMainRunLoop(TapSource &source) = 0;
    virtual void removeFromMainRunLoop(TapSource &source) = 0;
    // The tap is gone: nothing it took is held any more.
    virtual void invalidate(EventTap &tap) = 0;
    // True once the tap's input was given back without the program asking,
    // because the program stopped answering (stopped, hung) and its watchdog
    // freed input and took the program's windows off the screens; also
    // where a tap that waited for held keys before taking input could not
    // take it then. The tap must not take input again then: to the user,
    // cleaning has ended, and the program gives back what a stop gives back.
    //
    // The limits: when the program and its watchdog are both stopped (a
    // frozen cgroup), nothing is left to give input back. And input waiting
    // to be read is read in order: after a storm of synthetic events (a
    // million from a misbehaving program), the unlock word takes effect only
    // once the events before it have been read, which takes seconds; no
    // keyboard can produce that.
    virtual bool tapWasFreed(EventTap &) const { return false; }

    // A connection to the caps-lock state; 0 when it cannot be opened.
    virtual std::uint32_t openHIDSystem() = 0;
    // Leaves *on unchanged when the state cannot be read (connection 0).
    virtual void getCapsLockState(std::uint32_t connection, bool *on) = 0;
    // Result not reported, as on macOS.
    virtual void setCapsLockState(std::uint32_t connection, bool on) = 0;

    // True when this program can really tap input here.
    virtual bool isProcessTrusted() = 0;
    // Offers the system's permission prompt where there is one; the result
    // is not examined by the caller.
    virtual bool isProcessTrustedWithPrompt() = 0;

    // false keeps the pointer where it is while the mouse moves; true lets
    // it follow the mouse again. On X11 only a grab can hold the pointer, so
    // it stays still while a tap is enabled; the wish is kept for later taps.
    virtual void associateMouseAndCursorPosition(bool associated) = 0;
    // The Wayland limit: the cursor is the compositor's, drawn as the window
    // under the pointer asks. A shielding window asks for none, but a pointer
    // that does not move (the devices are held) enters a window mapped
    // under it only when the compositor looks again, and no X client can
    // make it look: a warp of XWayland's pointer does not move the
    // compositor's. sway is asked to look through its own IPC; a compositor
    // that looks only when the pointer moves and takes no such request, as
    // sway did before it was asked, shows the cursor of the window the shade
    // covers until cleaning ends.
    virtual void hideCursor() = 0;
    virtual void unhideCursor() = 0;

    // Puts a top-level widget at the display-shielding level: above every
    // other window, kept there while it is shown. Call before showing it.
    virtual void setShieldingLevel(QWidget &window) = 0;
    // True when a shielding window is up: mapped by the window system above
    // every other window, so that the screen under it is covered. False
    // where it cannot be (the toolkit draws through another window system
    // than the one shields go through): no input may be taken then.
    virtual bool isShielding(const QWidget &window) = 0;
};

// The backend chosen at build time.
std::unique_ptr<InputControl> createInputControl();

} // namespace platform
