#pragma once

#include "platform/linux/x11/X11Connection.h"

#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// The caps-lock state through XKB on connections of its own, one per
// opened handle. Handles are small nonzero numbers; 0 means none.
class X11CapsLock {
public:
    std::uint32_t open();
    void get(std::uint32_t handle, bool *on) const;
    void set(std::uint32_t handle, bool on) const;

private:
    X11Connection *connection(std::uint32_t handle) const;

    std::map<std::uint32_t, std::unique_ptr<X11Connection>> connections_;
    std::uint32_t nextHandle_ = 1;
};

} // namespace platform
