#pragma once

namespace platform {

// How quellpad-keyring ends, as its exit status.
enum class KeyringHelperStatus {
    Done = 0,   // found, stored, or removed (or nothing there to remove)
    NoItem = 1, // a lookup found no such item
    Failed = 2, // anything else: no keyring, locked and not unlocked, refused
};

} // namespace platform
