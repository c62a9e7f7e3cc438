// quellpad-bench-evdev: the two input holds side by side in one run, inside
// the test machine (tests/support/vm/run-in-vm.sh), where the kernel's
// devices are real: the evdev hold on a uinput keyboard, the X11 hold on an
// Xvfb of its own fed through XTEST.
//
//   QUELLPAD_BENCH_STARTS=15 QUELLPAD_BENCH_BURST=500 quellpad-bench-evdev
//
// (the machine hands programs no arguments, only named variables).
// For each hold it prints min / median / max of
//   start   holdInput to holding, after a moment idle (as the
//           program starts cleaning: the controls prepare while idle);
//   first   one key press sent to its KeyDown reaching the handler;
//   cpu     this process's CPU time per key event while another process
//           sends a burst of key taps, one a millisecond (faster than any
//           hand; a kernel device's queue holds only a few dozen events, so
//           an unpaced burst would lose some before any reader could keep
//           up);
//   lag     from the moment the burst's last tap began to be sent to its
//           release reaching the handler.
// Exits non-zero when a hold cannot start or loses events.

#include "platform/linux/input/X11InputControl.h"
#include "platform/linux/input/evdev/EvdevInputControl.h"

#include "Samples.h"
#include "support/XTypist.h"
#include "support/vm/UinputDevice.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Counter {
    int keyDowns = 0;
    int keyEvents = 0;
    Clock::time_point lastKeyDown;
    Clock::time_point lastKeyEvent;

    platform::InputHandler handler()
    {
        return [this](std::uint32_t type, platform::InputEvent &) {
            if (type == platform::KeyDown) {
                ++keyDowns;
                lastKeyDown = Clock::now();
            }
            if (type == platform::KeyDown || type == platform::KeyUp) {
                ++keyEvents;
                lastKeyEvent = Clock::now();
            }
            return platform::EventFate::swallow;
        };
    }
};

// How keys reach one hold: a press, a release, and a burst of taps sent by
// a process of its own (so that its cost is not this one's).
struct Keys {
    std::function<void(bool down)> send;
    // Returns when it began to send the last tap.
    std::function<Clock::time_point(int taps)> burstInChild;
};

// The pace of a burst.
void paceBurst()
{
    ::usleep(1000);
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double millisecondsSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void idle(int ms)
{
    spinUntil([] { return false; }, ms);
}

struct Figures {
    Samples start, first, cpu, lag;
};

// One hold as the program takes it, and given back when it goes.
struct RunningHold {
    std::unique_ptr<platform::InputHold> hold;

    RunningHold(platform::InputControl &input, Counter &counter) : hold(input.holdInput(counter.handler())) {}
};

bool measure(const char *name, platform::InputControl &input, const Keys &keys, int starts, int burst,
             Figures &figures)
{
    Counter counter;
    for (int i = 0; i < starts; ++i) {
        idle(150);
        const auto begin = Clock::now();
        RunningHold running(input, counter);
        const double took = millisecondsSince(begin);
        if (!running.hold) {
            std::fprintf(stderr, "%s: the hold did not start\n", name);
            return false;
        }
        figures.start.add(took);

        // A press reaching the handler proves the keys are held.
        const int before = counter.keyDowns;
        const auto sent = Clock::now();
        keys.send(true);
        const bool heard = spinUntil([&] { return counter.keyDowns > before; }, 3000);
        keys.send(false);
        if (!heard) {
            std::fprintf(stderr, "%s: a key sent while the hold ran did not reach it\n", name);
            return false;
        }
        figures.first.add(millisecondsSince(sent, counter.lastKeyDown));
        spinUntil([&] { return counter.keyEvents % 2 == 0; }, 3000);

        // Every third start also takes a burst.
        if (i % 3 != 0)
            continue;
        const int expected = counter.keyEvents + 2 * burst;
        // The child says when it began its last tap (steady_clock is one
        // clock for both processes).
        int donePipe[2];
        if (::pipe(donePipe) != 0)
            return false;
        const double cpuBefore = cpuSeconds();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(donePipe[0]);
            const Clock::time_point lastSent = keys.burstInChild(burst);
            [[maybe_unused]] const ssize_t written = ::write(donePipe[1], &lastSent, sizeof lastSent);
            ::_exit(0);
        }
        ::close(donePipe[1]);
        const bool all = spinUntil([&] { return counter.keyEvents >= expected; }, 5000 + 4 * burst);
        const double cpu = cpuSeconds() - cpuBefore;
        Clock::time_point lastSent{};
        const bool told = ::read(donePipe[0], &lastSent, sizeof lastSent) == ssize_t(sizeof lastSent);
        ::close(donePipe[0]);
        ::waitpid(child, nullptr, 0);
        if (!all) {
            std::fprintf(stderr, "%s: %d of %d key events of a burst arrived\n", name,
                         counter.keyEvents - (expected - 2 * burst), 2 * burst);
            return false;
        }
        figures.cpu.add(cpu * 1e6 / (2 * burst));
        if (told)
            figures.lag.add(millisecondsSince(lastSent, counter.lastKeyEvent));
    }
    return true;
}

// An X server for the X11 hold. The machine's file system is read-only
// outside /run: in a mount namespace of this process, /tmp (its sockets)
// and /var/lib/xkb (the keymaps the server compiles as root) get a tmpfs.
pid_t startXvfb()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
        ::mount("tmpfs", "/var/lib/xkb", "tmpfs", 0, nullptr) != 0) {
        std::perror("quellpad-bench-evdev: a writable /tmp for Xvfb");
        return -1;
    }
    int displayPipe[2];
    if (::pipe(displayPipe) != 0)
        return -1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(displayPipe[0]);
        const std::string fd = std::to_string(displayPipe[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    char number[16] = {};
    const ssize_t got = ::read(displayPipe[0], number, sizeof number - 1);
    ::close(displayPipe[0]);
    if (got <= 0) {
        std::fprintf(stderr, "quellpad-bench-evdev: Xvfb did not start\n");
        return -1;
    }
    const std::string display = ":" + std::string(number, std::size_t(got)).substr(0, std::size_t(got) - 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    // The X11 side works on Qt's own X connection, as in the program.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return server;
}

int setting(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    const int number = value ? std::atoi(value) : 0;
    return number > 0 ? number : fallback;
}

void print(const char *figure, const char *unit, const Samples &evdev, const Samples &x11)
{
    std::printf("%-6s %-4s evdev %s   x11 %s   (min / median / max, %zu and %zu samples)\n", figure, unit,
                evdev.spread(3).c_str(), x11.spread(3).c_str(), evdev.size(), x11.size());
}

} // namespace

int main(int argc, char *argv[])
{
    const int starts = setting("QUELLPAD_BENCH_STARTS", 15);
    const int burst = setting("QUELLPAD_BENCH_BURST", 500);
    const pid_t server = startXvfb();
    if (server < 0)
        return 1;
    QGuiApplication application(argc, argv);

    auto keyboard =
        vmtest::UinputDevice::create(vmtest::UinputDevice::Kind::keyboard, "quellpad bench keyboard");
    auto mouse = vmtest::UinputDevice::create(vmtest::UinputDevice::Kind::mouse, "quellpad bench mouse");
    if (!keyboard || !mouse) {
        std::fprintf(stderr, "quellpad-bench-evdev: no uinput devices (run it in the test machine)\n");
        ::kill(server, SIGTERM);
        return 1;
    }
    const Keys evdevKeys{[&](bool down) { keyboard->key(KEY_A, down); },
                         [&](int taps) {
                             Clock::time_point last;
                             for (int i = 0; i < taps; ++i) {
                                 if (i > 0)
                                     paceBurst();
                                 last = Clock::now();
                                 keyboard->tapKey(KEY_A);
                             }
                             return last;
                         }};
    xpeer::XTypist typist;
    const Keys x11Keys{[&](bool down) {
                           if (down)
                               typist.press('a');
                           else
                               typist.release('a');
                           typist.flush();
                       },
                       [](int taps) {
                           // A connection of the child's own.
                           xpeer::XTypist burstTypist;
                           // key() sends at once; no round trip is waited for.
                           Clock::time_point last;
                           for (int i = 0; i < taps; ++i) {
                               if (i > 0)
                                   paceBurst();
                               last = Clock::now();
                               burstTypist.key('a');
                           }
                           return last;
                       }};

    Figures evdev, x11;
    bool ok = true;
    {
        platform::EvdevInputControl input;
        ok = measure("evdev", input, evdevKeys, starts, burst, evdev) && ok;
    }
    {
        platform::X11InputControl input;
        ok = measure("x11", input, x11Keys, starts, burst, x11) && ok;
    }
    std::printf("quellpad-bench-evdev: %d starts each, bursts of %d key taps, in the test machine\n", starts,
                burst);
    print("start", "ms", evdev.start, x11.start);
    print("first", "ms", evdev.first, x11.first);
    print("cpu", "us", evdev.cpu, x11.cpu);
    print("lag", "ms", evdev.lag, x11.lag);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return ok ? 0 : 1;
}
