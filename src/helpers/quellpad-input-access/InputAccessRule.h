#pragma once

// The udev rule that gives the user at the seat, while their session is
// active, the keyboards and pointing devices (logind grants the access of a
// uaccess tag to the active session's user only). Quellpad's own file,
// written by quellpad-input-access; removing it takes the access back.

namespace platform {

inline constexpr char inputAccessRulesDirectory[] = "/etc/udev/rules.d";
// Before 73-seat-late.rules, which turns the uaccess tag into access.
inline constexpr char inputAccessRuleName[] = "70-quellpad-input-access.rules";

inline constexpr char inputAccessRule[] =
    "# Written by Quellpad (quellpad-input-access) when you allowed it input access:\n"
    "# the person at this seat, while their session is active, may read the keyboards\n"
    "# and pointing devices, so that Quellpad can pause them while you wipe them.\n"
    "# To take the access back, delete this file and run\n"
    "#   udevadm trigger --subsystem-match=input\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_KEYBOARD}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_MOUSE}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_TOUCHPAD}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_TABLET}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_TOUCHSCREEN}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_POINTINGSTICK}==\"1\", TAG+=\"uaccess\"\n"
    "SUBSYSTEM==\"input\", KERNEL==\"event[0-9]*\", ENV{ID_INPUT_TRACKBALL}==\"1\", TAG+=\"uaccess\"\n";

} // namespace platform
