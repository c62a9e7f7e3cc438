#pragma once

#include "helpers/quellpad-watchdog/HeldInput.h"

#include <vector>

namespace platform {

// The kernel's devices the program grabbed (EVIOCGRAB), held here as
// duplicates of its descriptors: the same open files, so a release here
// ends its grabs. Input waiting unread on one of them is what asks the
// program; an unplugged device only reports its end, which is the program's
// to notice, and is not looked at again.
class EvdevHeldInput final : public HeldInput {
public:
    bool arm(const WatchdogMessage &message, std::vector<int> descriptors) override;
    void disarm() override;
    void addWatched(std::vector<pollfd> &watched, bool listening) override;
    bool heard(const pollfd *watched, std::size_t count) override;
    void giveBack() override;
    void programGone() override;

private:
    struct Copy {
        int fd = -1;
        bool ended = false;
    };
    // Closes the copies; with `release`, their grabs are ended first.
    void letGo(bool release);

    std::vector<Copy> held_;
    // Which copies the latest addWatched appended, in its order.
    std::vector<std::size_t> watched_;
};

} // namespace platform
