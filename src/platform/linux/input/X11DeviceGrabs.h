#pragma once

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The physical (slave) input devices, grabbed through XInput 2 beside the
// core grabs. The core grabs keep core and master-device events from every
// other client, but a client selecting XInput 2 events on a slave device
// would still see them; a device grab floats the slave off its master for
// as long as it lasts, so its events reach only the grabbing connection (as
// XInput 2 device events) and no longer change the master keyboard's state.
// A device that cannot be grabbed stays attached, and its events come through
// the core grabs as before. Pointing devices are held only while the pointer
// is to stay still: a floating device no longer moves the pointer.
class X11DeviceGrabs {
public:
    // Asks for XInput 2.2 on the connection and for its hierarchy changes,
    // so that devices that appear while the grabs are held are taken too.
    X11DeviceGrabs(xcb_connection_t *connection, xcb_window_t root);

    bool isAvailable() const { return opcode_ != 0; }
    // The extension's major opcode: its events are generic events of it.
    std::uint8_t opcode() const { return opcode_; }

    // Asks which devices there are without waiting for the answer, so that
    // the question travels with the core grabs; the next grabAll reads it.
    void askForDevices();
    // Grabs every keyboard (and, with `pointers`, every pointing device) not
    // held yet: the device list, then every grab asked for at once.
    void grabAll(xcb_cursor_t cursor, bool pointers);
    // Gives every device back (it rejoins its master), and forgets a device
    // list asked for and not read. Not waited for.
    void releaseAll();
    // Gives the pointing devices back, so that the pointer follows them.
    void releasePointers();
    bool holdsAny() const { return !grabbed_.empty(); }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_;
    std::uint8_t opcode_ = 0;
    struct Held {
        std::uint16_t id;
        bool pointer;
    };
    std::vector<Held> grabbed_;
    std::optional<xcb_input_xi_query_device_cookie_t> askedDevices_;
};

} // namespace platform
