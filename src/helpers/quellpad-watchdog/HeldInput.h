#pragma once

#include "platform/linux/watchdog/WatchdogMessage.h"

#include <poll.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// One kind of hold the program takes on input, as the watchdog watches over
// it: what tells of input arriving, and how input is given back for a
// program that no longer serves it. Asking the program and keeping the time
// are the watchdog's own (WatchdogHelper), the same for every kind.
class HeldInput {
public:
    virtual ~HeldInput() = default;

    // The program holds input of this kind now, as the arm message says; the
    // descriptors that came with it are this object's from now on. What was
    // armed before is replaced. False when this hold cannot be watched over
    // here: the watchdog then gives input back at once.
    virtual bool arm(const WatchdogMessage &message, std::vector<int> descriptors) = 0;
    // The program gave input back itself, or holds it another way now:
    // nothing is released, nothing is watched.
    virtual void disarm() = 0;

    // What the watchdog's poll waits on for this kind, appended to `watched`.
    // `listening`: input that arrives is to be heard now; otherwise only
    // what the kind needs to keep its own state.
    virtual void addWatched(std::vector<pollfd> &watched, bool listening) = 0;
    // After the poll, with the entries addWatched appended: input arrived
    // for the armed hold.
    virtual bool heard(const pollfd *watched, std::size_t count) = 0;

    // The program did not answer: input goes back to the user. Disarmed
    // after.
    virtual void giveBack() = 0;
    // The program went away while it held input (its end of the socket
    // closed): what it leaves behind is put right.
    virtual void programGone() = 0;
};

// The kernel's devices the program grabbed, held here as copies of its
// descriptors.
std::unique_ptr<HeldInput> makeEvdevHeldInput();
#ifdef QUELLPAD_WATCHDOG_X11
// The X server's grabs, freed by killing the hold's X client.
std::unique_ptr<HeldInput> makeX11HeldInput();
#endif

} // namespace platform
