#pragma once

// The benchmark's figures, a group a file, on the shared fixture.

#include "Fixture.h"
#include "ScreenWatch.h"
#include "Typist.h"

struct Bench {
    Session &session;
    ScreenWatch &watch;
    Typist &typist;
    Report &report;
    // Timed rounds of each figure (min / median / max are of these).
    int rounds;
};

// click -> input taken, click -> every screen black, unlock -> input free;
// the program, the resident minimal lock, the floor and Debian's lockers.
void lockFigures(Bench &bench);
// A key -> its box lit on screen, and the CPU a key that changes the
// progress costs; the program against the minimal lock.
void keyFigures(Bench &bench);
// Memory idle and while cleaning, and wake-ups, of a freshly started program.
void memoryFigures(Bench &bench);
// exec -> tray icon registered, and idle memory, against the bare tray app.
void startFigures(Bench &bench);

// The unlock word typed but for its last letter, then the last letter timed
// to input free; false when it did not unlock.
std::optional<double> unlockTimed(Bench &bench, std::string_view word = "kelp");
// Types the word and waits until the screen is clear.
bool unlock(Bench &bench);
