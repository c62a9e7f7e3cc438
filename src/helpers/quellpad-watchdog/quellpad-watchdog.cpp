// quellpad-watchdog: the helper that frees keyboard and pointer when
// Quellpad stops serving them (stopped, hung or gone). Started by the tap
// with its end of a socket pair as descriptor 3; exits when that closes.

#include "helpers/quellpad-watchdog/X11WatchdogHelper.h"

#include <unistd.h>

#include <chrono>

int main()
{
    using namespace std::chrono_literals;
    // Nothing of the program's is needed here beyond the socket.
    ::close_range(platform::watchdogSocketDescriptor + 1, ~0u, 0);
    // The program answers within a second of the input the helper saw; pings
    // go out at most every tenth of a second while input keeps coming.
    platform::X11WatchdogHelper helper(platform::watchdogSocketDescriptor, 1000ms, 100ms);
    if (!helper.isUsable())
        return 1;
    return helper.run();
}
