// quellpad-watchdog: the helper that gives input back when Quellpad stops
// serving it (stopped, hung or gone), whether the program holds it at the X
// server or at the kernel's devices. Started by the program with its end of
// a socket pair as descriptor 3; exits when that closes.

#include "helpers/quellpad-watchdog/WatchdogHelper.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

int main()
{
    using namespace std::chrono_literals;
    // Nothing of the program's is needed here beyond the socket.
    ::close_range(platform::watchdogSocketDescriptor + 1, ~0u, 0);
    // The program's end may close while a message is on its way.
    ::signal(SIGPIPE, SIG_IGN);
    // The program answers within a second of the input the helper saw; pings
    // go out at most every tenth of a second while input keeps coming; the
    // display server has half a second to take the windows away before input
    // is given back all the same.
    platform::WatchdogHelper helper(platform::watchdogSocketDescriptor, {1000ms, 100ms, 500ms});
    return helper.run();
}
