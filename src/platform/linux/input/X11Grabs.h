#pragma once

#include "platform/linux/input/X11LockState.h"
#include "platform/linux/x11/X11Connection.h"

#include <xcb/xinput.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class WatchdogProcess;

// What the X server holds for one hold, all of it on the hold's own
// connection: the active grabs of keyboard and pointer on the root window,
// the grabs of every physical device, the window a detached pointer is
// confined to, the blank cursor, and the locks kept as they were.
//
// The physical (slave) devices are grabbed through XInput 2 beside the core
// grabs. The core grabs keep core and master-device events from every other
// client, but a client selecting XInput 2 events on a slave device would
// still see them; a device grab floats the slave off its master for as long
// as it lasts, so its events reach only the grabbing connection (as XInput 2
// device events) and no longer change the master keyboard's state. A device
// that cannot be grabbed stays attached, and its events come through the
// core grabs as before. Pointing devices are held only while the pointer is
// to stay still: a floating device no longer moves the pointer. The
// server drops every one of them the moment that connection closes, whether
// the hold is destroyed or the process dies, so input can never stay locked
// behind a dead program; a program that is alive but does not serve its
// grabs (stopped, hung) has the connection closed by the watchdog helper,
// which the hold arms while it holds input.
class X11Grabs {
public:
    // What the pointer should look like while the grabs are held.
    struct PointerWishes {
        bool detached = false;
        bool cursorHidden = false;
    };

    explicit X11Grabs(std::shared_ptr<WatchdogProcess> watchdog);
    ~X11Grabs();
    X11Grabs(const X11Grabs &) = delete;
    X11Grabs &operator=(const X11Grabs &) = delete;

    // A new connection in place of the old one; whatever was held on the
    // old one went with it. False when no display could be opened.
    bool connect();
    // The blank cursor, the watch for a grab's end and the device grabs'
    // extension, on the connection made by connect(); until this is done
    // the hold is not usable.
    bool prepare();
    bool isUsable() const;
    xcb_connection_t *connection() const { return connection_ ? connection_->get() : nullptr; }
    // XInput's major opcode on the connection; 0 without XInput 2.2.
    std::uint8_t deviceOpcode() const { return deviceOpcode_; }

    void setWishes(PointerWishes wishes) { wishes_ = wishes; }
    // Takes the core grabs, waiting about a second for one held elsewhere,
    // then the devices; false (with nothing held) when the grabs could not
    // be had. Its replies may move events into xcb's queue.
    bool take();
    // After a failed take: the server kept refusing because another client
    // holds a grab (or froze the device), not for another reason.
    bool refusedAsHeld() const { return refusedAsHeld_; }
    // Both core grabs are held.
    bool isHeld() const { return keyboardGrabbed_ && pointerGrabbed_; }
    // Lets go of everything and puts the locks back, then waits until the
    // server has: whoever runs next must find input free.
    void release();

    // The watchdog frees input (by closing the connection) should this
    // program stop answering it; false when nothing can watch.
    bool watch();
    void unwatch();

    // Reads the locks and the layout of this moment, the ones the unlock
    // word is typed in; kept for every later connection too, and put back,
    // all but Caps Lock, when the grabs are released: the user wiping the
    // keys can brush a layout toggle or Num Lock, and neither may change
    // what the unlock word types or outlive the cleaning. False when the
    // server did not answer (nothing is kept then).
    bool noteLocks();
    const std::optional<X11LockState> &notedLocks() const { return notedLocks_; }
    // Puts the layout and every lock but Caps Lock back as noted when `now`
    // differs from them.
    void keepLocks(X11LockState now) const;

    // Detached, the pointing devices are held and the pointer confined to a
    // window of one pixel where it is. Kept for later grabs while the
    // connection does not work.
    void setDetached(bool detached);
    void setCursorHidden(bool hidden);
    // Shows or hides the cursor as wished, on the server and in the grab.
    void applyCursor();
    // The pointer is confined now: a core motion means the server let go.
    bool isConfining() const;
    // Asks for the pointer grab again, which confines the pointer anew;
    // false when there was nothing to confine.
    bool reconfine();
    // Takes the devices not held yet (one that appeared while input is held).
    void takeNewDevices();
    // The event says the server ended one of the grabs (another client
    // unmapped the confinement window, a key combination that ends grabs).
    bool endsAGrab(const xcb_generic_event_t &event) const;

private:
    std::optional<std::uint8_t> grabKeyboard();
    std::optional<std::uint8_t> grabPointer();
    void createConfineWindow();
    void destroyConfineWindow();
    xcb_cursor_t grabCursor() const;

    // Asks for XInput 2.2 and for its hierarchy changes, so that devices
    // that appear while the grabs are held are taken too.
    void prepareDevices();
    // Asks which devices there are without waiting for the answer, so that
    // the question travels with the core grabs; the next grabDevices reads it.
    void askForDevices();
    // Grabs every keyboard (and, with `pointers`, every pointing device) not
    // held yet: the device list, then every grab asked for at once.
    void grabDevices(bool pointers);
    // Gives every device back (it rejoins its master), and forgets a device
    // list asked for and not read. Not waited for.
    void releaseDevices();
    // Gives the pointing devices back, so that the pointer follows them.
    void releasePointerDevices();

    std::shared_ptr<WatchdogProcess> watchdog_;
    std::unique_ptr<X11Connection> connection_;
    bool prepared_ = false;
    std::uint8_t deviceOpcode_ = 0;
    struct HeldDevice {
        std::uint16_t id;
        bool pointer;
    };
    std::vector<HeldDevice> heldDevices_;
    std::optional<xcb_input_xi_query_device_cookie_t> askedDevices_;
    std::optional<X11LockState> notedLocks_;
    PointerWishes wishes_;
    bool keyboardGrabbed_ = false;
    bool pointerGrabbed_ = false;
    bool refusedAsHeld_ = false;
    // The sequence number of the latest grab granted.
    unsigned int grabSequence_ = 0;
    xcb_window_t confineWindow_ = XCB_NONE;
    xcb_cursor_t blankCursor_ = XCB_NONE;
    bool haveXFixes_ = false;
    bool cursorHiddenOnServer_ = false;
};

} // namespace platform
