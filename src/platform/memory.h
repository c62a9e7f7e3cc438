#pragma once

// The program's own memory: what a passing burst of work brought in (the
// code and font pages the first text drawing reads) is given back once the
// work is over, so that the program idles as small as it started.

#include <memory>

namespace platform {

// The pages of the files mapped into the program (libraries, fonts, font
// caches) that are in its memory.
class ResidentFilePages {
public:
    virtual ~ResidentFilePages() = default;

    // Notes which of those pages are in memory now, while the program is
    // idle: what it needs to idle. Only the first call counts, and it may
    // take a few milliseconds, so it belongs nowhere near a start of
    // cleaning.
    virtual void noteIdle() = 0;
    // Gives back the pages of files the program cannot write that came into
    // its memory since noteIdle; the system keeps them in its file cache, so
    // the next use reads them back from there, not from disk. Pages the
    // program changed are never given back. Nothing before noteIdle.
    virtual void releaseSinceIdle() = 0;
};

std::unique_ptr<ResidentFilePages> createResidentFilePages();

} // namespace platform
