#include "helpers/quellpad-watchdog/HeldInput.h"

#include "platform/linux/input/evdev/EvdevGrabRelease.h"

#include <unistd.h>

namespace platform {

namespace {

// The kernel's devices the program grabbed (EVIOCGRAB), held here as
// duplicates of its descriptors: the same open files, so a release here
// ends its grabs. Input waiting unread on one of them is what asks the
// program; an unplugged device only reports its end, which is the program's
// to notice, and is not looked at again.
class EvdevHeldInput final : public HeldInput {
public:
    bool arm(const WatchdogMessage &message, std::vector<int> descriptors) override
    {
        // The new set replaces the old; the program still holds those grabs.
        letGo(false);
        for (int fd : descriptors)
            held_.push_back({fd});
        // Copies that did not all come leave grabs nobody here could end.
        return descriptors.size() == message.descriptors;
    }

    void disarm() override { letGo(false); }

    void addWatched(std::vector<pollfd> &watched, bool listening) override
    {
        watched_.clear();
        if (!listening)
            return;
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (held_[i].ended)
                continue;
            watched.push_back({held_[i].fd, POLLIN, 0});
            watched_.push_back(i);
        }
    }

    bool heard(const pollfd *watched, std::size_t count) override
    {
        bool waiting = false;
        for (std::size_t i = 0; i < count && i < watched_.size(); ++i)
            if (watched[i].revents & POLLIN)
                waiting = true;
            else if (watched[i].revents & (POLLHUP | POLLERR | POLLNVAL))
                held_[watched_[i]].ended = true;
        return waiting;
    }

    void giveBack() override { letGo(true); }

    // Perhaps killed while holding input: its grabs must not live on in
    // these copies.
    void programGone() override { letGo(true); }

private:
    struct Copy {
        int fd = -1;
        bool ended = false;
    };

    // Closes the copies; with `release`, their grabs are ended first.
    void letGo(bool release)
    {
        std::vector<int> fds;
        for (const Copy &copy : held_)
            fds.push_back(copy.fd);
        if (release)
            releaseGrabsKeepingLights(fds);
        for (int fd : fds)
            ::close(fd);
        held_.clear();
        watched_.clear();
    }

    std::vector<Copy> held_;
    // Which copies the latest addWatched appended, in its order.
    std::vector<std::size_t> watched_;
};

} // namespace

std::unique_ptr<HeldInput> makeEvdevHeldInput()
{
    return std::make_unique<EvdevHeldInput>();
}

} // namespace platform
