#pragma once

namespace xpeer {

// What has reached an XWitness, by kind.
struct WitnessCounts {
    int keyPresses = 0;
    int keyReleases = 0;
    int buttons = 0;
    int motions = 0;
    int hotkeys = 0;
    int total() const { return keyPresses + keyReleases + buttons + motions + hotkeys; }
};

// What has reached an XInputWitness: device events (of the physical and the
// master devices) on its window, and raw events on the root window.
struct XInputCounts {
    int deviceEvents = 0;
    int rawEvents = 0;
};

} // namespace xpeer
