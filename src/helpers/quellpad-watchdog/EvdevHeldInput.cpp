#include "helpers/quellpad-watchdog/EvdevHeldInput.h"

#include "platform/linux/input/evdev/EvdevGrabRelease.h"

#include <unistd.h>

namespace platform {

bool EvdevHeldInput::arm(const WatchdogMessage &message, std::vector<int> descriptors)
{
    // The new set replaces the old; the program still holds those grabs.
    letGo(false);
    for (int fd : descriptors)
        held_.push_back({fd});
    // Copies that did not all come leave grabs nobody here could end.
    return descriptors.size() == message.descriptors;
}

void EvdevHeldInput::disarm()
{
    letGo(false);
}

void EvdevHeldInput::addWatched(std::vector<pollfd> &watched, bool listening)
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

bool EvdevHeldInput::heard(const pollfd *watched, std::size_t count)
{
    bool waiting = false;
    for (std::size_t i = 0; i < count && i < watched_.size(); ++i)
        if (watched[i].revents & POLLIN)
            waiting = true;
        else if (watched[i].revents & (POLLHUP | POLLERR | POLLNVAL))
            held_[watched_[i]].ended = true;
    return waiting;
}

void EvdevHeldInput::giveBack()
{
    letGo(true);
}

void EvdevHeldInput::programGone()
{
    // Perhaps killed while holding input: its grabs must not live on in
    // these copies.
    letGo(true);
}

void EvdevHeldInput::letGo(bool release)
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

} // namespace platform
