#pragma once

#include <cstdlib>
#include <memory>

namespace platform {

// A reply (or event) that xcb allocated with malloc, freed when it goes.
struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace platform
