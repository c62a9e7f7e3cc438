#pragma once

// ResidentFilePages from the process's own memory map.
//
// Which mappings may give pages back is read from /proc/self/smaps, which
// pages are in memory from /proc/self/pagemap (its present bit needs no
// privileges). A page goes back with madvise(MADV_DONTNEED): for a page that
// is still the file's own, that only unmaps it, and the next access maps the
// cached page again. For a page the process changed (copy on write:
// relocations, RELRO) it would throw the change away, so only mappings that
// cannot be written and hold no such page are touched, and in them only the
// pages the kernel reports as the file's.

#include "platform/memory.h"

#include <cstdint>
#include <map>
#include <vector>

namespace platform {

class MappedFilePages final : public ResidentFilePages {
public:
    void noteIdle() override;
    void releaseSinceIdle() override;

private:
    struct Noted {
        std::uintptr_t end = 0;
        std::uint64_t offset = 0;
        std::uint64_t inode = 0;
        // By page; empty when none was in memory.
        std::vector<bool> resident;
    };

    bool noted_ = false;
    // By start address.
    std::map<std::uintptr_t, Noted> idle_;
};

} // namespace platform
