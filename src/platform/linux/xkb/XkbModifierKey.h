#pragma once

#include <xkbcommon/xkbcommon.h>

namespace platform {

// A keysym that modifies or locks rather than types: Shift, Control, Caps
// and Shift Lock, Meta, Alt, Super, Hyper, Num Lock, the level and group
// shifts, latches and locks, Mode switch. Such a key's press is a modifier
// change to the handler, whatever layout it is in.
inline bool isModifierKeysym(xkb_keysym_t sym)
{
    // Shift_L … Hyper_R: Shift, Control, Caps and Shift Lock, Meta, Alt, Super, Hyper.
    if (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R)
        return true;
    // ISO_Lock … ISO_Level5_Lock: the level and group shifts, latches and locks.
    if (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock)
        return true;
    return sym == XKB_KEY_Num_Lock || sym == XKB_KEY_Mode_switch;
}

} // namespace platform
