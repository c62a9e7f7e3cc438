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

} // namespace xpeer
