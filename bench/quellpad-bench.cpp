// quellpad-bench: Quellpad's lock against a minimal X11 lock on the same X
// server, and the lock's own costs. Prints one line per figure with its
// target and PASS or MISS. Needs DISPLAY (scripts/bench.sh starts an Xvfb
// with two 1920×1080 monitors and runs this).
//
//   quellpad-bench                       the whole run
//   quellpad-bench --minimal-lock-child  the minimal lock as a process of its
//                                        own: prints "locked", then "released"
//                                        once the word is typed, then waits for
//                                        its input to close

#include "MinimalLock.h"

#include "main/lock/ShadeView.h"
#include "main/shell/AppDelegate.h"
#include "main/shell/PlatformServices.h"
#include "support/ProcessLines.h"
#include "support/SignedInStore.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

using xpeer::alreadyGrabbed;
using xpeer::grabGranted;
using xpeer::keysymOf;
using xpeer::XPeer;
using xpeer::XTypist;
using xpeer::XWitness;
namespace keysym = xpeer::keysym;

namespace {

constexpr int rounds = 21;
constexpr int floodKeys = 10000;
constexpr int floodRuns = 3;
constexpr double startTarget = 1.5;
constexpr double unlockTarget = 1.5;
constexpr double floodTarget = 2.0;
constexpr double raiseShareTarget = 0.02;

const char *verdict(bool pass)
{
    return pass ? "PASS" : "MISS";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Runs the event loop until done() holds or the time is up.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// CPU time of every thread of a process, in nanoseconds.
std::optional<double> processCpuNs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double total = 0;
    bool any = false;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        total += stat.readAll().split(' ').value(0).toDouble();
        any = true;
    }
    return any ? std::optional<double>(total) : std::nullopt;
}

std::optional<double> residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
}

bool bothGrabsHeldElsewhere(XPeer &observer)
{
    return observer.grabKeyboard() == alreadyGrabbed && observer.grabPointer() == alreadyGrabbed;
}

bool allViewable(const XPeer &observer, const std::vector<xcb_window_t> &windows)
{
    if (windows.empty())
        return false;
    return std::all_of(windows.begin(), windows.end(),
                       [&](xcb_window_t w) { return observer.isViewable(w); });
}

std::vector<xcb_window_t> shadeIds(const AppDelegate &delegate)
{
    std::vector<xcb_window_t> ids;
    for (QWidget *shade : delegate.shadeWindows())
        ids.push_back(xcb_window_t(shade->winId()));
    return ids;
}

// Counts paint and update-request events per shade view.
class PaintCounter : public QObject {
public:
    QHash<QObject *, int> paints;
    QHash<QObject *, int> updateRequests;
    void reset()
    {
        paints.clear();
        updateRequests.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (qobject_cast<ShadeView *>(watched)) {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            else if (event->type() == QEvent::UpdateRequest)
                ++updateRequests[watched];
        }
        return false;
    }
};

struct Latencies {
    std::vector<double> startMs;
    std::vector<double> unlockMs;
};

// Times from the press of the word's last letter to the moment another
// client can take both grabs. That client asks from a thread of its own, so
// the moment is the server's, not whenever the lock's thread looks again.
template <typename Pump> std::optional<double> timeUnlock(XTypist &typist, XPeer &peer, Pump pump)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> asking{false};
    std::atomic<bool> released{false};
    std::atomic<bool> giveUp{false};
    Clock::time_point freeAt;
    std::thread observer([&] {
        while (!giveUp) {
            // Timed at the keyboard, the first grab asked for; the pointer
            // must then be free too, but the round trips that prove it may
            // wait behind the server repainting what the lock uncovered.
            if (peer.grabKeyboard() == grabGranted) {
                const Clock::time_point keyboardFree = Clock::now();
                if (peer.grabPointer() == grabGranted) {
                    freeAt = keyboardFree;
                    released = true;
                    return;
                }
            }
            asking = true;
        }
    });
    // The observer has been refused once before the letter goes out.
    while (!asking && !released)
        std::this_thread::yield();
    const std::uint32_t p = keysymOf(QLatin1Char('p'));
    const Clock::time_point pressedAt = Clock::now();
    typist.press(p);
    xcb_flush(typist.connection());
    QDeadlineTimer deadline(10000);
    while (!released && !deadline.hasExpired())
        pump();
    giveUp = true;
    observer.join();
    typist.release(p);
    typist.flush();
    if (!released)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(freeAt - pressedAt).count();
}

bool measureQuellpad(AppDelegate &delegate, XTypist &typist, XPeer &observer, Latencies &out)
{
    QElapsedTimer clock;
    clock.start();
    delegate.start();
    if (!eventTap)
        return false;
    if (!spinUntil(
            [&] { return allViewable(observer, shadeIds(delegate)) && bothGrabsHeldElsewhere(observer); }))
        return false;
    out.startMs.push_back(clock.nsecsElapsed() / 1e6);

    typist.type(QStringLiteral("kel"));
    if (!spinUntil([&] { return delegate.typedCharacters().endsWith(QLatin1String("kel")); }))
        return false;
    const auto unlock = timeUnlock(typist, observer, [] { QCoreApplication::processEvents(); });
    if (!unlock)
        return false;
    out.unlockMs.push_back(*unlock);
    // The old shades go once the event loop has run.
    settle(50);
    return true;
}

bool measureMinimal(MinimalLock &lock, XTypist &typist, XPeer &observer, Latencies &out)
{
    QElapsedTimer clock;
    clock.start();
    if (!lock.lock())
        return false;
    QDeadlineTimer deadline(10000);
    while (!(allViewable(observer, lock.windows()) && bothGrabsHeldElsewhere(observer))) {
        if (deadline.hasExpired())
            return false;
        lock.poll();
    }
    out.startMs.push_back(clock.nsecsElapsed() / 1e6);

    typist.type(QStringLiteral("kel"));
    lock.poll();
    const auto unlock = timeUnlock(typist, observer, [&lock] { lock.poll(); });
    if (!unlock)
        return false;
    out.unlockMs.push_back(*unlock);
    settle(50);
    return true;
}

// The watchdog helper a lock probe started: its child of that name.
std::optional<qint64> watchdogOf(qint64 probe)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(proc.filePath(entry) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …; comm may hold spaces, so read past the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (name.startsWith("quellpad-watch") && rest.value(1).toLongLong() == probe)
            return pid;
    }
    return std::nullopt;
}

struct RaiseShare {
    int above = 0;
    int samples = 0;
};

// While cleaning runs in this process, another client's override-redirect
// window raises itself every millisecond and a third samples the stacking
// order; the shades' own raising runs in this thread's event loop.
RaiseShare measureRaiseShare(AppDelegate &delegate)
{
    RaiseShare share;
    const std::vector<xcb_window_t> shades = shadeIds(delegate);
    if (shades.empty())
        return share;
    std::atomic<bool> done{false};
    std::atomic<xcb_window_t> intruderId{XCB_NONE};
    std::thread intruder([&] {
        XPeer client;
        const xcb_window_t window = client.createWindow(QRect(200, 200, 300, 200), true);
        intruderId = window;
        while (!done) {
            client.raise(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread sampler([&] {
        XPeer client;
        while (intruderId == XCB_NONE && !done)
            std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            const QList<xcb_window_t> order = client.stackingOrder();
            const qsizetype at = order.indexOf(intruderId.load());
            const bool above = std::any_of(shades.begin(), shades.end(),
                                           [&](xcb_window_t shade) { return order.indexOf(shade) < at; });
            share.above += above ? 1 : 0;
            ++share.samples;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        done = true;
    });
    spinUntil([&] { return done.load(); }, 20000);
    done = true;
    sampler.join();
    intruder.join();
    return share;
}

struct FloodResult {
    bool ok = false;
    double nsPerEvent = 0;
    int leaked = -1;
    bool unlockedAfter = false;
    // The lock's watchdog helper, when it has one.
    double helperNsPerEvent = 0;
};

// One lock in a child process; the flood goes to it while the witness holds
// the focus; then the word. CPU time is the child's, over every thread.
FloodResult flood(QProcess &child, XTypist &typist, XPeer &observer, XWitness &witness)
{
    FloodResult result;
    if (!waitForLine(child, "locked"))
        return result;
    settle(300);
    witness.reset();
    const std::optional<qint64> helper = watchdogOf(child.processId());
    const auto helperBefore = helper ? processCpuNs(*helper) : std::nullopt;
    const auto before = processCpuNs(child.processId());
    const std::uint32_t x = keysymOf(QLatin1Char('x'));
    for (int i = 0; i < floodKeys; ++i) {
        typist.press(x);
        typist.release(x);
        if (i % 500 == 499)
            typist.flush();
    }
    typist.type(QStringLiteral("kel"));
    typist.press(keysymOf(QLatin1Char('p')));
    typist.flush();
    QDeadlineTimer deadline(60000);
    while (!(result.unlockedAfter = observer.inputIsFree()) && !deadline.hasExpired())
        QThread::usleep(200);
    const auto after = processCpuNs(child.processId());
    const auto helperAfter = helper ? processCpuNs(*helper) : std::nullopt;
    result.leaked = witness.collect().total();
    typist.release(keysymOf(QLatin1Char('p')));
    typist.flush();
    const int events = 2 * (floodKeys + 4) - 1;
    if (before && after && result.unlockedAfter) {
        result.nsPerEvent = (*after - *before) / events;
        result.ok = true;
    }
    if (helperBefore && helperAfter)
        result.helperNsPerEvent = (*helperAfter - *helperBefore) / events;
    return result;
}

void endChild(QProcess &child)
{
    child.write("quit\n");
    child.closeWriteChannel();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
}

int minimalLockChild()
{
    MinimalLock lock;
    if (!lock.isUsable() || !lock.lock()) {
        std::puts("failed");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    lock.runUntilUnlocked();
    std::puts("released");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--minimal-lock-child")
            return minimalLockChild();
    }

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    XPeer observer;
    XTypist typist;
    if (!observer.isUsable() || !typist.isUsable()) {
        std::fprintf(stderr, "quellpad-bench: needs an X server with XKB and XTEST (DISPLAY)\n");
        return 1;
    }
    QStringList screens;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        screens << QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    }
    std::printf("screens: %d (%s)\n", int(screens.size()), qPrintable(screens.join(QStringLiteral(", "))));
    bool allPass = true;

    // Latencies, alternating the two locks in one process.
    {
        PlatformBackend backend;
        SignedInStore secrets;
        PlatformServices services = backend.services();
        services.secretStore = &secrets;
        AppDelegate delegate(services);
        delegate.applicationDidFinishLaunching();
        MinimalLock minimal;
        Latencies quellpad, reference;
        for (int round = 0; round < rounds; ++round) {
            if (!measureQuellpad(delegate, typist, observer, quellpad) ||
                !measureMinimal(minimal, typist, observer, reference)) {
                std::fprintf(stderr, "quellpad-bench: a lock did not lock or unlock (round %d)\n", round);
                return 1;
            }
        }
        const double qStart = median(quellpad.startMs), mStart = median(reference.startMs);
        const double qUnlock = median(quellpad.unlockMs), mUnlock = median(reference.unlockMs);
        std::printf("start-to-locked (median of %d): quellpad %.3f ms, minimal lock %.3f ms, ratio %.2fx "
                    "(target <= %.1fx) %s\n",
                    rounds, qStart, mStart, qStart / mStart, startTarget,
                    verdict(qStart / mStart <= startTarget));
        std::printf("unlock-to-released (median of %d): quellpad %.3f ms, minimal lock %.3f ms, ratio %.2fx "
                    "(target <= %.1fx) %s\n",
                    rounds, qUnlock, mUnlock, qUnlock / mUnlock, unlockTarget,
                    verdict(qUnlock / mUnlock <= unlockTarget));
        allPass = allPass && qStart / mStart <= startTarget && qUnlock / mUnlock <= unlockTarget;

        // Where the start goes: the tap alone (its own connection, keymap,
        // grabs), taken and dropped the same way.
        std::vector<double> tapMs;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            auto tap = backend.services().input->tapCreate(swallowInput, &delegate);
            tapMs.push_back(clock.nsecsElapsed() / 1e6);
            if (!tap)
                return 1;
            backend.services().input->invalidate(*tap);
            tap.reset();
            settle(20);
        }
        std::printf("  of quellpad's start, creating the tap alone takes %.3f ms (median)\n", median(tapMs));

        // Repaints per key: each key is read, then the loop runs a while so
        // any repaint it caused has happened.
        PaintCounter counter;
        application.installEventFilter(&counter);
        delegate.start();
        if (!eventTap || !spinUntil([&] { return allViewable(observer, shadeIds(delegate)); }))
            return 1;
        settle(300);
        struct Key {
            QChar letter;
            bool changes;
        };
        // k: 0→1, k: 1→1, e: 1→2, x: 2→0, x: 0→0, Shift: no letter
        const Key keys[] = {{QLatin1Char('k'), true}, {QLatin1Char('k'), false}, {QLatin1Char('e'), true},
                            {QLatin1Char('x'), true}, {QLatin1Char('x'), false}, {QChar(), false}};
        int minOnChange = INT_MAX, maxOnChange = 0, onSame = 0, updatesOnSame = 0;
        const int shadeCount = int(delegate.shadeWindows().size());
        for (const Key &key : keys) {
            counter.reset();
            const QString typedBefore = delegate.typedCharacters();
            if (key.letter.isNull()) {
                typist.key(keysym::shiftL);
                typist.flush();
            } else {
                typist.type(QString(key.letter));
                spinUntil([&] { return delegate.typedCharacters() != typedBefore; });
            }
            settle(150);
            int total = 0;
            for (QWidget *shade : delegate.shadeWindows()) {
                const int n = counter.paints.value(shade);
                total += n;
                if (key.changes) {
                    minOnChange = std::min(minOnChange, n);
                    maxOnChange = std::max(maxOnChange, n);
                }
                if (!key.changes)
                    updatesOnSame += counter.updateRequests.value(shade);
            }
            if (!key.changes)
                onSame += total;
        }
        application.removeEventFilter(&counter);
        const bool paintsPass = minOnChange == 1 && maxOnChange == 1 && onSame == 0;
        std::printf("repaints per key on %d shades: progress changed %d..%d per shade (target exactly 1), "
                    "unchanged %d paints / %d update requests in all (target 0) %s\n",
                    shadeCount, minOnChange, maxOnChange, onSame, updatesOnSame, verdict(paintsPass));
        allPass = allPass && paintsPass;

        // A window that raises itself every millisecond, against the shades:
        // the share of samples of the stacking order in which it is above.
        const RaiseShare share = measureRaiseShare(delegate);
        const bool raisePass = share.samples > 0 && share.above <= raiseShareTarget * share.samples;
        std::printf("shade above a window raising itself every ms: above the shade in %d of %d samples "
                    "(%.1f %%, target <= %.0f %%) %s\n",
                    share.above, share.samples, 100.0 * share.above / std::max(1, share.samples),
                    100 * raiseShareTarget, verdict(raisePass));
        allPass = allPass && raisePass;

        typist.type(QStringLiteral("kelp"));
        spinUntil([] { return !eventTap; });
        settle(50);
    }

    // Memory and the flood, each lock in a process of its own.
    XWitness witness(QRect(100, 100, 400, 300), keysym::f7);
    typist.moveTo(300, 250);
    witness.takeFocus();
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(QUELLPAD_LOCKPROBE), {QStringLiteral("--idle")});
        if (!waitForLine(probe, "ready"))
            return 1;
        QThread::msleep(500);
        const auto idle = residentMiB(probe.processId());
        probe.write("start\n");
        if (!waitForLine(probe, "locked"))
            return 1;
        QThread::msleep(500); // shades mapped and painted
        const auto cleaning = residentMiB(probe.processId());
        // The watchdog helper while cleaning runs and nobody types: its
        // memory, and the CPU it takes over two quiet seconds (it should
        // not wake at all).
        const std::optional<qint64> helper = watchdogOf(probe.processId());
        const auto helperResident = helper ? residentMiB(*helper) : std::nullopt;
        const auto quietBefore = helper ? processCpuNs(*helper) : std::nullopt;
        const auto lockBefore = processCpuNs(probe.processId());
        QThread::msleep(2000);
        const auto quietAfter = helper ? processCpuNs(*helper) : std::nullopt;
        const auto lockAfter = processCpuNs(probe.processId());
        const double helperQuietUs = quietBefore && quietAfter ? (*quietAfter - *quietBefore) / 1000 : -1;
        const double lockQuietUs = lockBefore && lockAfter ? (*lockAfter - *lockBefore) / 1000 : -1;
        // Our own budget: the growth while cleaning stays within two full
        // 32-bit frame buffers per 1920×1080 screen (the shade's backing
        // store plus the server-side image Qt draws it through).
        const double budget = 2.0 * 2 * 1920 * 1080 * 4 / (1024.0 * 1024.0);
        const bool memoryPass = idle && cleaning && (*cleaning - *idle) <= budget;
        std::printf("resident memory: idle %.1f MiB, cleaning on %d screens %.1f MiB, growth %.1f MiB "
                    "(target growth <= %.1f MiB) %s\n",
                    idle.value_or(-1), int(screens.size()), cleaning.value_or(-1),
                    cleaning.value_or(0) - idle.value_or(0), budget, verdict(memoryPass));
        allPass = allPass && memoryPass;
        // Our own budget: a helper of a few MiB, and next to no CPU while
        // nothing is typed, for it and the lock alike.
        const bool helperPass = helperResident && *helperResident <= 8 && helperQuietUs >= 0 &&
                                helperQuietUs <= 1000 && lockQuietUs >= 0 && lockQuietUs <= 5000;
        std::printf(
            "watchdog helper: resident %.1f MiB (target <= 8 MiB); CPU over 2 quiet seconds of cleaning: "
            "helper %.0f us (target <= 1000 us), lock %.0f us (target <= 5000 us) %s\n",
            helperResident.value_or(-1), helperQuietUs, lockQuietUs, verdict(helperPass));
        allPass = allPass && helperPass;

        // Floods in turn, each lock freshly locked; the median of each.
        std::vector<double> quellpadNs, referenceNs, helperNs;
        int leaked = 0;
        bool unlockedAfter = true;
        for (int run = 0; run < floodRuns; ++run) {
            probe.write(run == 0 ? "state\n" : "start\n");
            const FloodResult quellpad = flood(probe, typist, observer, witness);

            QProcess minimalChild;
            minimalChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            minimalChild.start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--minimal-lock-child")});
            const FloodResult reference = flood(minimalChild, typist, observer, witness);
            endChild(minimalChild);

            if (!quellpad.ok || !reference.ok) {
                std::fprintf(stderr, "quellpad-bench: flood run %d failed (quellpad %d, minimal %d)\n", run,
                             quellpad.ok, reference.ok);
                return 1;
            }
            quellpadNs.push_back(quellpad.nsPerEvent);
            helperNs.push_back(quellpad.helperNsPerEvent);
            referenceNs.push_back(reference.nsPerEvent);
            leaked += quellpad.leaked;
            unlockedAfter = unlockedAfter && quellpad.unlockedAfter;
        }
        endChild(probe);
        const FloodResult quellpad{true, median(quellpadNs), leaked, unlockedAfter};
        const FloodResult reference{true, median(referenceNs), 0, true};
        const double ratio = quellpad.nsPerEvent / reference.nsPerEvent;
        const bool floodPass = ratio <= floodTarget && quellpad.leaked == 0 && quellpad.unlockedAfter;
        std::printf("CPU per event, %d-key XTEST flood (median of %d): quellpad %.2f us, minimal lock %.2f "
                    "us, ratio %.2fx "
                    "(target <= %.1fx); leaked to the witness %d (target 0); unlock after the flood %s %s\n",
                    floodKeys, floodRuns, quellpad.nsPerEvent / 1000, reference.nsPerEvent / 1000, ratio,
                    floodTarget, quellpad.leaked, quellpad.unlockedAfter ? "works" : "FAILED",
                    verdict(floodPass));
        allPass = allPass && floodPass;
        std::printf("  the watchdog helper beside it during the flood: %.2f us per event (median of %d)\n",
                    median(helperNs) / 1000, floodRuns);
    }
    std::printf("overall: %s\n", allPass ? "PASS" : "MISS");
    return 0;
}
