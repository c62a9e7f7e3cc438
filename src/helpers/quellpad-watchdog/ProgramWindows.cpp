/*
 * Forks a child that unmaps the client's windows on every X screen, so a stalled display server
 * delays the caller only for a bounded time. The parent waits on a pipe, then kills and reaps the
 * child whether it finished or not. If the pipe or fork fails, the windows stay mapped.
 */
#include "helpers/quellpad-watchdog/ProgramWindows.h"

#ifdef QUELLPAD_WATCHDOG_X11
#include "platform/linux/x11/X11ClientWindows.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

#ifdef QUELLPAD_WATCHDOG_X11
namespace {

void unmapOnEveryScreen(std::uint32_t windows)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection))
        for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
             xcb_screen_next(&screen))
            unmapClientWindows(connection, screen.data->root, windows);
    // Needed after a failed connect too, as xcb_connect returns an object to free even then.
    xcb_disconnect(connection);
}

} // namespace

void takeProgramWindowsAway(std::uint32_t windows, std::chrono::milliseconds limit)
{
    if (windows == 0)
        return;
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(done[0]);
        unmapOnEveryScreen(windows);
        ::_exit(0);
    }
    ::close(done[1]);
    if (child < 0) {
        ::close(done[0]);
        return;
    }
    // The pipe's end closes when the child exits.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // Nothing is written: the child's exit shows as POLLHUP, which poll reports unasked once the
    // parent's own write end is closed.
    pollfd exited{done[0], POLLIN, 0};
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // Rounded up: 0.4 ms left becomes 1, since 0 would make the loop spin until the deadline.
        const int left =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        const int ready = ::poll(&exited, 1, left);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
    }
    ::close(done[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
#else
void takeProgramWindowsAway(std::uint32_t, std::chrono::milliseconds)
{
}
#endif

} // namespace platform
