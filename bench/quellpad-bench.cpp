// quellpad-bench: Quellpad's lock against a minimal X11 lock and Debian's
// screen lockers on the same X server, and the program's own costs. Prints
// one line per figure, timings as min / median / max, each verdict against
// its target as PASS or MISS. Needs DISPLAY (scripts/bench.sh runs it on
// Xvfb with 1, 2 and 4 monitors of 1920×1080).
//
//   quellpad-bench                       every figure
//   quellpad-bench --screens-only        only the figures that grow with the
//                                        number of monitors (timings to a
//                                        painted screen, key costs, memory)
//   quellpad-bench --minimal-lock-child  the minimal lock as a process of its
//                                        own (see LockProcess.h)

#include "LockProcess.h"
#include "LockWatch.h"
#include "MinimalLock.h"
#include "ProcessStats.h"
#include "Samples.h"

#include "main/ApplicationIdentity.h"
#include "main/account/Keychain.h"
#include "main/lock/ShadeView.h"
#include "main/shell/AppDelegate.h"
#include "main/shell/PlatformServices.h"
#include "platform/linux/accountstore/SecretServiceStore.h"
#include "support/KeyringDaemon.h"
#include "support/SignedInStore.h"
#include "support/XTypist.h"
#include "support/XWitness.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using xpeer::keysymOf;
using xpeer::XPeer;
using xpeer::XTypist;
using xpeer::XWitness;
namespace keysym = xpeer::keysym;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int lockRounds = 25;
constexpr int lockerRounds = 7;
constexpr int floodRuns = 3;
constexpr int cheapFloodKeys = 10000;
constexpr int progressFloodKeys = 100;
// Paced so that each key is handled (and drawn) before the next: a person's
// fastest typing is slower still.
constexpr auto progressKeyGap = std::chrono::milliseconds(15);
// A start takes tens of milliseconds and the host's noise moves single
// ones by as much: the medians are of enough rounds to stand still.
constexpr int trayRounds = 15;

// Targets. Against the minimal lock in the same run:
constexpr double paintedTarget = 1.5;
constexpr double grabbedTarget = 1.5;
constexpr double unlockTarget = 1.5;
constexpr double cheapFloodTarget = 2.0;
// Absolute, per monitor:
constexpr double progressKeyMsPerScreenTarget = 0.3;
constexpr double growthMBPerScreenTarget = 3.0;
// What is left after unlocking may differ from idle by allocator noise only.
constexpr double keptAfterUnlockMBTarget = 0.5;
constexpr double raiseShareTarget = 0.02;
// Against the bare Qt tray program:
constexpr double trayStartTarget = 1.2;
constexpr double idleResidentTarget = 1.2;

class Verdicts {
public:
    const char *operator()(bool pass)
    {
        all_ = all_ && pass;
        return pass ? "PASS" : "MISS";
    }
    bool all() const { return all_; }

private:
    bool all_ = true;
};

// "1 monitor", "2 monitors".
std::string monitorsText(int n)
{
    return std::to_string(n) + (n == 1 ? " monitor" : " monitors");
}

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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

void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
}

std::string ratioText(double value, double anchor)
{
    char text[32];
    if (anchor <= 0)
        return "n/a";
    std::snprintf(text, sizeof text, "%.2fx", value / anchor);
    return text;
}

// Times from the press of the word's last letter to the moment another
// client can take both grabs. That client asks from a thread of its own, so
// the moment is the server's, not whenever the lock's thread looks again.
std::optional<double> timeUnlock(XTypist &typist, XPeer &peer)
{
    std::atomic<bool> asking{false};
    std::atomic<bool> released{false};
    std::atomic<bool> giveUp{false};
    Clock::time_point freeAt;
    std::thread observer([&] {
        while (!giveUp) {
            // Timed at the keyboard, the first grab asked for; the pointer
            // must then be free too, but the round trips that prove it may
            // wait behind the server repainting what the lock uncovered.
            if (peer.grabKeyboard() == xpeer::grabGranted) {
                const Clock::time_point keyboardFree = Clock::now();
                if (peer.grabPointer() == xpeer::grabGranted) {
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
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!released && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    giveUp = true;
    observer.join();
    typist.release(p);
    typist.flush();
    if (!released)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(freeAt - pressedAt).count();
}

// Unlocks with the word and waits until input is free again.
bool typeWordAndWait(XTypist &typist, XPeer &observer)
{
    typist.type(QStringLiteral("kelp"));
    typist.flush();
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        if (observer.inputIsFree())
            return true;
        sleepMs(2);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Request → input taken → every monitor painted, and unlock.

struct LockTimings {
    Samples grabbed, painted, unlock;
    std::optional<double> firstPainted;
};

// One lock and unlock; what went wrong, or nullptr.
const char *timeLockRound(LockWatch &watch, LockProcess &lock, XTypist &typist, XPeer &observer,
                          LockTimings &out)
{
    if (!watch.waitUntilClear())
        return "the screen was not clear of the last lock";
    const LockWatch::Timing timing = watch.time([&] { return lock.requestLock(); });
    if (!lock.waitForLocked())
        return "it did not say it locked";
    if (!timing.grabbedMs)
        return "input was not taken within 10 s";
    if (!timing.paintedMs)
        return "not every monitor was black within 10 s";
    out.grabbed.add(*timing.grabbedMs);
    out.painted.add(*timing.paintedMs);
    if (!out.firstPainted)
        out.firstPainted = *timing.paintedMs;

    typist.type(QStringLiteral("kel"));
    typist.flush();
    sleepMs(60);
    const auto unlock = timeUnlock(typist, observer);
    if (!unlock)
        return "the word did not unlock it";
    out.unlock.add(*unlock);
    return nullptr;
}

struct Locker {
    const char *name;
    QString program;
    QStringList arguments;
    const char *note;
};

struct LockerTimings {
    Samples grabbed, painted, residentMB;
    int unpainted = 0;
    QByteArray refusal;
};

// A screen locker run as it is meant to be, one process per lock, timed from
// the moment it is exec'd (a shell says so just before) and killed after:
// its unlock needs a password, so it is not compared.
LockerTimings timeLocker(LockWatch &watch, const Locker &locker)
{
    LockerTimings out;
    for (int round = 0; round < lockerRounds; ++round) {
        if (!watch.waitUntilClear())
            break;
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        const LockWatch::Timing timing = watch.time(
            [&] {
                process.start(locker.program, locker.arguments);
                Clock::time_point execAt = Clock::now();
                waitForLineStartingWith(process, "exec", 5000, &execAt);
                return execAt;
            },
            3000);
        const bool died = process.state() == QProcess::NotRunning;
        if (!died) {
            if (const auto resident = processstats::residentMB(pid_t(process.processId())))
                out.residentMB.add(*resident);
        }
        process.kill();
        process.waitForFinished(5000);
        if (died || !timing.grabbedMs) {
            out.refusal = process.readAllStandardError().trimmed();
            if (out.refusal.isEmpty())
                out.refusal = "it did not take input";
            break;
        }
        out.grabbed.add(*timing.grabbedMs);
        if (timing.paintedMs)
            out.painted.add(*timing.paintedMs);
        else
            ++out.unpainted;
    }
    return out;
}

std::vector<Locker> screenLockers()
{
    std::vector<Locker> lockers;
    // The shell says "exec" and becomes the locker: the time counts from there.
    const QString execNote = QStringLiteral("echo exec && exec \"$0\" \"$@\"");
    if (!QStandardPaths::findExecutable(QStringLiteral("i3lock")).isEmpty())
        lockers.push_back({"i3lock -n -c 000000",
                           QStringLiteral("sh"),
                           {QStringLiteral("-c"), execNote, QStringLiteral("i3lock"), QStringLiteral("-n"),
                            QStringLiteral("-c"), QStringLiteral("000000")},
                           ""});
    if (!QStandardPaths::findExecutable(QStringLiteral("xtrlock")).isEmpty()) {
        // xtrlock will not start for an account without a password (root in
        // a container, say); the runner then names a shadow file in which
        // the account has one nobody types, mounted for xtrlock alone.
        const QString shadow = qEnvironmentVariable("QUELLPAD_BENCH_PRIVATE_SHADOW");
        if (shadow.isEmpty())
            lockers.push_back(
                {"xtrlock -b",
                 QStringLiteral("sh"),
                 {QStringLiteral("-c"), execNote, QStringLiteral("xtrlock"), QStringLiteral("-b")},
                 ""});
        else
            lockers.push_back(
                {"xtrlock -b",
                 QStringLiteral("unshare"),
                 {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("mount --bind \"$QUELLPAD_BENCH_PRIVATE_SHADOW\" /etc/shadow && ") +
                      execNote,
                  QStringLiteral("xtrlock"), QStringLiteral("-b")},
                 " (its account's password in a private mount)"});
    }
    return lockers;
}

void lockLatencies(LockWatch &watch, XTypist &typist, XPeer &observer, Verdicts &verdict)
{
    const int monitors = watch.monitorCount();
    LockProcess quellpad, minimal;
    if (!quellpad.start(QStringLiteral(QUELLPAD_LOCKPROBE), {QStringLiteral("--idle")}) ||
        !minimal.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal-lock-child")})) {
        std::printf("lock timings: a lock process did not start %s\n", verdict(false));
        return;
    }
    LockTimings q, m;
    for (int round = 0; round < lockRounds; ++round) {
        if (const char *failure = timeLockRound(watch, quellpad, typist, observer, q)) {
            std::printf("lock timings: quellpad, round %d: %s %s\n", round, failure, verdict(false));
            return;
        }
        if (const char *failure = timeLockRound(watch, minimal, typist, observer, m)) {
            std::printf("lock timings: the minimal lock, round %d: %s %s\n", round, failure, verdict(false));
            return;
        }
    }
    quellpad.finish();
    minimal.finish();

    std::vector<std::pair<Locker, LockerTimings>> lockers;
    for (const Locker &locker : screenLockers())
        lockers.emplace_back(locker, timeLocker(watch, locker));

    std::printf("request -> every monitor painted black, %s (ms, min / median / max of %d): "
                "quellpad %s (its first cleaning %.2f), minimal lock %s; ratio %s (target <= %.1fx) %s\n",
                monitorsText(monitors).c_str(), lockRounds, q.painted.spread().c_str(),
                q.firstPainted.value_or(-1), m.painted.spread().c_str(),
                ratioText(q.painted.median(), m.painted.median()).c_str(), paintedTarget,
                verdict(q.painted.median() <= paintedTarget * m.painted.median()));
    // As another client sees it: the server answers a question only after
    // what a lock asked before it, so the minimal lock, which maps its
    // windows right after its grabs, shows its grabs once they are filled.
    std::printf("request -> input taken as another client sees it, %s (ms): quellpad %s, minimal lock %s; "
                "ratio %s (target <= %.1fx) %s\n",
                monitorsText(monitors).c_str(), q.grabbed.spread().c_str(), m.grabbed.spread().c_str(),
                ratioText(q.grabbed.median(), m.grabbed.median()).c_str(), grabbedTarget,
                verdict(q.grabbed.median() <= grabbedTarget * m.grabbed.median()));
    for (const auto &[locker, timings] : lockers) {
        if (!timings.refusal.isEmpty() && timings.grabbed.empty()) {
            std::printf("  %s: could not be timed (%s)\n", locker.name, timings.refusal.constData());
            continue;
        }
        std::string painted =
            timings.painted.empty() ? std::string("n/a (never all black)") : timings.painted.spread() + " ms";
        if (timings.unpainted > 0 && !timings.painted.empty())
            painted += " (" + std::to_string(timings.unpainted) + " rounds never all black)";
        std::printf("  %s%s, from exec (%zu rounds, killed after; its unlock needs a password): input taken "
                    "%s ms, painted %s; quellpad's medians against it: input %s, painted %s; resident while "
                    "locked %.1f MB\n",
                    locker.name, locker.note, timings.grabbed.size(), timings.grabbed.spread().c_str(),
                    painted.c_str(), ratioText(q.grabbed.median(), timings.grabbed.median()).c_str(),
                    timings.painted.empty() ? "n/a"
                                            : ratioText(q.painted.median(), timings.painted.median()).c_str(),
                    timings.residentMB.median());
    }
    std::printf("unlock word -> input free, %s (ms): quellpad %s, minimal lock %s; ratio %s "
                "(target <= %.1fx) %s\n",
                monitorsText(monitors).c_str(), q.unlock.spread(3).c_str(), m.unlock.spread(3).c_str(),
                ratioText(q.unlock.median(), m.unlock.median()).c_str(), unlockTarget,
                verdict(q.unlock.median() <= unlockTarget * m.unlock.median()));
    if (watch.grabbedByMistake())
        std::printf(
            "  note: a grab question of the watch was granted; a lock may have been refused for it\n");
}

// ---------------------------------------------------------------------------
// Memory, wake-ups, and the cost of keys.

struct Cost {
    double appNs = 0;
    double serverNs = 0;
    bool hasServer = false;
};

struct CostMeter {
    pid_t app;
    std::optional<pid_t> server;
    std::optional<double> appBefore, serverBefore;

    void begin()
    {
        appBefore = processstats::cpuNs(app);
        serverBefore = server ? processstats::cpuNs(*server) : std::nullopt;
    }
    std::optional<Cost> end() const
    {
        const auto appAfter = processstats::cpuNs(app);
        const auto serverAfter = server ? processstats::cpuNs(*server) : std::nullopt;
        if (!appBefore || !appAfter)
            return std::nullopt;
        Cost cost;
        cost.appNs = *appAfter - *appBefore;
        if (serverBefore && serverAfter) {
            cost.serverNs = *serverAfter - *serverBefore;
            cost.hasServer = true;
        }
        return cost;
    }
};

struct FloodCosts {
    Samples appUsPerKeyPerScreen, serverUsPerKeyPerScreen;
    int leaked = 0;
    bool unlockedAfter = true;
    bool hasServer = true;
};

// One flood against a lock that has just locked: its keys while the
// witness holds the focus, then the word. The cheap flood sends one key that
// never matches the word as fast as it goes; the progress flood alternates
// k and x, each a change of the shown progress, paced.
bool floodOnce(LockProcess &lock, bool progress, XTypist &typist, XPeer &observer, XWitness &witness,
               std::optional<pid_t> server, int monitors, FloodCosts &out)
{
    lock.requestLock();
    if (!lock.waitForLocked())
        return false;
    sleepMs(300);
    witness.reset();
    CostMeter meter{lock.pid(), server, {}, {}};
    const std::uint32_t k = keysymOf(QLatin1Char('k')), x = keysymOf(QLatin1Char('x'));
    int keys = 0;
    meter.begin();
    if (progress) {
        for (keys = 0; keys < progressFloodKeys; ++keys) {
            const auto next = Clock::now() + progressKeyGap;
            typist.key(keys % 2 == 0 ? k : x);
            xcb_flush(typist.connection());
            std::this_thread::sleep_until(next);
        }
        // The last key's drawing is done before the meter is read.
        sleepMs(150);
    } else {
        for (keys = 0; keys < cheapFloodKeys; ++keys) {
            typist.key(x);
            if (keys % 500 == 499)
                typist.flush();
        }
        typist.flush();
    }
    // The cheap flood is read once the word has unlocked: every key before
    // it has then been handled.
    std::optional<Cost> cost = progress ? meter.end() : std::nullopt;
    const bool unlocked = typeWordAndWait(typist, observer);
    if (!progress)
        cost = meter.end();
    out.leaked += witness.collect().total();
    out.unlockedAfter = out.unlockedAfter && unlocked;
    if (!cost || !unlocked)
        return false;
    // The word's own four keys count for the cheap flood, read after them.
    const int counted = progress ? keys : keys + 4;
    out.appUsPerKeyPerScreen.add(cost->appNs / 1000 / counted / monitors);
    if (cost->hasServer)
        out.serverUsPerKeyPerScreen.add(cost->serverNs / 1000 / counted / monitors);
    out.hasServer = out.hasServer && cost->hasServer;
    return true;
}

// The X server's share includes taking each XTEST key in and handing it to
// the grab, which every lock pays: the minimal lock's figure is that floor.
void printFlood(const char *title, const FloodCosts &q, const FloodCosts &m, int monitors, int keys,
                std::optional<double> targetMsPerScreen, Verdicts &verdict)
{
    const double app = q.appUsPerKeyPerScreen.median(), server = q.serverUsPerKeyPerScreen.median();
    bool pass = q.leaked == 0 && q.unlockedAfter;
    std::string target;
    // The server's part is judged beyond the minimal lock's: what it spends
    // taking the key in is the same for every lock, and on a slow host it
    // alone exceeds the target.
    const double serverBeyondFloor = server - m.serverUsPerKeyPerScreen.median();
    if (targetMsPerScreen) {
        pass = pass && app <= *targetMsPerScreen * 1000 && q.hasServer && m.hasServer &&
               serverBeyondFloor <= *targetMsPerScreen * 1000;
        char text[96];
        std::snprintf(text, sizeof text, "target <= %.0f us each", *targetMsPerScreen * 1000);
        target = text;
    } else {
        pass = pass && app <= cheapFloodTarget * m.appUsPerKeyPerScreen.median();
        char text[96];
        std::snprintf(text, sizeof text, "target app <= %.1fx the minimal lock", cheapFloodTarget);
        target = text;
    }
    std::printf(
        "%s, %d keys, %s (us per key per monitor, min / median / max of %d runs): "
        "app: quellpad %s, minimal lock %s, ratio %s; X server: quellpad %s, minimal lock %s, "
        "ratio %s, quellpad's beyond the minimal lock's %.2f (%s); leaked to the witness %d (target 0); "
        "unlock after it %s %s\n",
        title, keys, monitorsText(monitors).c_str(), floodRuns, q.appUsPerKeyPerScreen.spread().c_str(),
        m.appUsPerKeyPerScreen.spread().c_str(), ratioText(app, m.appUsPerKeyPerScreen.median()).c_str(),
        q.hasServer ? q.serverUsPerKeyPerScreen.spread().c_str() : "n/a",
        m.hasServer ? m.serverUsPerKeyPerScreen.spread().c_str() : "n/a",
        ratioText(server, m.serverUsPerKeyPerScreen.median()).c_str(), serverBeyondFloor, target.c_str(),
        q.leaked, q.unlockedAfter ? "works" : "FAILED", verdict(pass));
}

// Context switches of every thread of pid while during() runs (or, without
// it, over ms milliseconds), per second and in all.
struct Wakeups {
    long long total = 0;
    double perSecond = 0;
};

std::optional<Wakeups> wakeupsOf(pid_t pid, int ms, const std::function<void()> &during = {})
{
    const auto before = processstats::contextSwitches(pid);
    const Clock::time_point start = Clock::now();
    if (during)
        during();
    else
        sleepMs(ms);
    const double elapsed = msSince(start);
    const auto after = processstats::contextSwitches(pid);
    if (!before || !after)
        return std::nullopt;
    return Wakeups{*after - *before, double(*after - *before) * 1000.0 / elapsed};
}

void costsOfCleaning(LockWatch &watch, XTypist &typist, XPeer &observer, XWitness &witness, bool everyFigure,
                     Verdicts &verdict)
{
    const int monitors = watch.monitorCount();
    const std::optional<pid_t> server = processstats::xServer();
    LockProcess probe, minimal;
    if (!probe.start(QStringLiteral(QUELLPAD_LOCKPROBE), {QStringLiteral("--idle")}) ||
        !minimal.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal-lock-child")})) {
        std::printf("memory: a lock process did not start %s\n", verdict(false));
        return;
    }
    // The minimal lock's memory, idle and locked, as the yardstick.
    sleepMs(300);
    const auto minimalIdle = processstats::residentMB(minimal.pid());
    minimal.requestLock();
    const bool minimalLocked = minimal.waitForLocked();
    sleepMs(300);
    const auto minimalCleaning = processstats::residentMB(minimal.pid());
    // Its wake-ups, locked with no input, show what the way of counting
    // them reads for a lock that sleeps until an event comes.
    const auto minimalWakes = everyFigure ? wakeupsOf(minimal.pid(), 5000) : std::nullopt;
    if (!minimalLocked || !typeWordAndWait(typist, observer) || !watch.waitUntilClear()) {
        std::printf("memory: the minimal lock did not lock and unlock %s\n", verdict(false));
        return;
    }
    sleepMs(700);
    const auto idle = processstats::residentMB(probe.pid());
    const auto idleFiles = processstats::fileResidentMB(probe.pid());
    probe.requestLock();
    if (!probe.waitForLocked()) {
        std::printf("memory: the lock probe did not lock %s\n", verdict(false));
        return;
    }
    sleepMs(500); // shades mapped and painted
    const auto cleaning = processstats::residentMB(probe.pid());
    const std::optional<pid_t> helper = processstats::childNamed(probe.pid(), "quellpad-watch");
    const auto helperResident = helper ? processstats::residentMB(*helper) : std::nullopt;

    if (everyFigure) {
        // Cleaning runs and nobody types: nothing should wake, the program
        // or its watchdog helper.
        const auto helperCpuBefore = helper ? processstats::cpuNs(*helper) : std::nullopt;
        const auto lockCpuBefore = processstats::cpuNs(probe.pid());
        const auto helperSwitchesBefore = helper ? processstats::contextSwitches(*helper) : std::nullopt;
        const auto lockWakes = wakeupsOf(probe.pid(), 5000);
        const auto helperSwitchesAfter = helper ? processstats::contextSwitches(*helper) : std::nullopt;
        const auto helperCpuAfter = helper ? processstats::cpuNs(*helper) : std::nullopt;
        const auto lockCpuAfter = processstats::cpuNs(probe.pid());
        // Per second over the same 5 s; -1 when it could not be read.
        const double helperWakes = helperSwitchesBefore && helperSwitchesAfter
                                       ? double(*helperSwitchesAfter - *helperSwitchesBefore) / 5.0
                                       : -1;
        const bool wakePass = lockWakes && lockWakes->total == 0 && (!helper || helperWakes == 0);
        std::printf("wake-ups per second while cleaning with no input (context switches over 5 s): program "
                    "%.1f, watchdog helper %s (target 0) %s; minimal lock as long: %.1f\n",
                    lockWakes ? lockWakes->perSecond : -1,
                    helper ? QByteArray::number(helperWakes, 'f', 1).constData() : "none running",
                    verdict(wakePass), minimalWakes ? minimalWakes->perSecond : -1);
        const double helperQuietUs =
            helperCpuBefore && helperCpuAfter ? (*helperCpuAfter - *helperCpuBefore) / 1000 : -1;
        const double lockQuietUs =
            lockCpuBefore && lockCpuAfter ? (*lockCpuAfter - *lockCpuBefore) / 1000 : -1;
        // Our own budget: a helper of a few MB, and next to no CPU while
        // nothing is typed, for it and the lock alike.
        const double helperMB = helperResident.value_or(-1);
        const bool helperPass =
            (!helper || (helperMB >= 0 && helperMB <= 8 && helperQuietUs >= 0 && helperQuietUs <= 2500)) &&
            lockQuietUs >= 0 && lockQuietUs <= 12500;
        std::printf("watchdog helper: resident %s MB (target <= 8 MB); CPU over those 5 quiet seconds: "
                    "helper %.0f us (target <= 2500 us), program %.0f us (target <= 12500 us) %s\n",
                    helperMB >= 0 ? QByteArray::number(helperMB, 'f', 1).constData() : "n/a", helperQuietUs,
                    lockQuietUs, verdict(helperPass));
    }

    // Keys that redraw the progress may make the shades take more: the
    // larger of the two readings counts.
    typist.type(QStringLiteral("kxkxkx"));
    typist.flush();
    sleepMs(300);
    const auto afterKeys = processstats::residentMB(probe.pid());
    const auto cleaningFiles = processstats::fileResidentMB(probe.pid());
    const double cleaningMost = cleaning && afterKeys ? std::max(*cleaning, *afterKeys) : -1;

    const bool unlocked = typeWordAndWait(typist, observer);
    sleepMs(1000);
    const auto after = processstats::residentMB(probe.pid());
    const auto afterFiles = processstats::fileResidentMB(probe.pid());
    const bool memoryValid = idle && cleaningMost >= 0 && after && unlocked;
    const double perScreen = memoryValid ? (cleaningMost - *idle) / monitors : -1;
    const double kept = memoryValid ? *after - *idle : -1;
    std::printf(
        "memory, %s (resident, MB): idle %.1f, cleaning %.1f (%.1f after 6 keys that change the "
        "progress), growth %.2f in all, %.2f per monitor (target <= %.1f) %s; after unlocking %.1f, %+.2f "
        "against idle (target <= %.1f) %s; minimal lock idle %.1f, locked %.1f, growth per monitor %.2f\n",
        monitorsText(monitors).c_str(), idle.value_or(-1), cleaning.value_or(-1), afterKeys.value_or(-1),
        memoryValid ? cleaningMost - *idle : -1, perScreen, growthMBPerScreenTarget,
        verdict(memoryValid && perScreen <= growthMBPerScreenTarget), after.value_or(-1), kept,
        keptAfterUnlockMBTarget, verdict(memoryValid && kept <= keptAfterUnlockMBTarget),
        minimalIdle.value_or(-1), minimalCleaning.value_or(-1),
        (minimalCleaning.value_or(0) - minimalIdle.value_or(0)) / monitors);
    // What the figures above are made of: pages of files (the text code,
    // font files, font caches, loaded on the first cleaning) and the rest.
    if (memoryValid && idleFiles && cleaningFiles && afterFiles)
        std::printf(
            "  of which files mapped (libraries, fonts): idle %.1f, growth while cleaning %+.2f, after "
            "unlocking %+.2f against idle; the rest (heap, images): growth %+.2f, after unlocking %+.2f\n",
            *idleFiles, *cleaningFiles - *idleFiles, *afterFiles - *idleFiles,
            (cleaningMost - *idle) - (*cleaningFiles - *idleFiles),
            (*after - *idle) - (*afterFiles - *idleFiles));

    if (everyFigure) {
        // Idle after a cleaning, while another program's window moves: the
        // program should no longer hear of it.
        constexpr int moves = 100;
        const auto wakes = wakeupsOf(probe.pid(), 0, [] {
            XPeer mover;
            const xcb_window_t window = mover.createWindow(QRect(600, 300, 200, 150));
            for (int i = 0; i < moves; ++i) {
                const std::uint32_t position[] = {std::uint32_t(600 + (i % 2) * 40), 300};
                xcb_configure_window(mover.connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                     position);
                mover.sync();
                sleepMs(10);
            }
            xcb_destroy_window(mover.connection(), window);
            mover.sync();
            sleepMs(100);
        });
        const double total = wakes ? double(wakes->total) : -1;
        // As long again with nothing moving, to tell the moves from the rest.
        const auto quiet = wakeupsOf(probe.pid(), moves * 10 + 100);
        std::printf("wake-ups idle after one cleaning while another window moves %d times: %.0f in all, %.2f "
                    "per move (target 0) %s; as long with nothing moving: %lld\n",
                    moves, total, total / moves, verdict(wakes && wakes->total == 0),
                    quiet ? quiet->total : -1);
    }

    // The floods, each run on a fresh lock of each, in turn.
    FloodCosts q[2], m[2];
    for (int progress = 0; progress < 2; ++progress) {
        for (int run = 0; run < floodRuns; ++run) {
            if (!watch.waitUntilClear() ||
                !floodOnce(probe, progress, typist, observer, witness, server, monitors, q[progress]) ||
                !watch.waitUntilClear() ||
                !floodOnce(minimal, progress, typist, observer, witness, server, monitors, m[progress])) {
                std::printf("floods: run %d of the %s flood failed %s\n", run,
                            progress ? "progress" : "cheap", verdict(false));
                return;
            }
        }
    }
    char progressTitle[96];
    std::snprintf(progressTitle, sizeof progressTitle,
                  "keys that change the shown progress (k, x, k, x ... one every %d ms)",
                  int(progressKeyGap.count()));
    printFlood(progressTitle, q[1], m[1], monitors, progressFloodKeys, progressKeyMsPerScreenTarget, verdict);
    printFlood("keys that never change it (x as fast as XTEST sends)", q[0], m[0], monitors, cheapFloodKeys,
               std::nullopt, verdict);
    if (!server)
        std::printf("  note: no Xvfb started by an ancestor of this process, so no X server figures\n");

    // After many cleanings and thousands of keys: what one cleaning keeps
    // beyond what the first left (the toolkit's font database and the like,
    // made once by the first text it draws) should not grow with their
    // number.
    if (memoryValid) {
        sleepMs(1000);
        if (const auto afterMany = processstats::residentMB(probe.pid()))
            std::printf("  after %d cleanings (resident, MB): %.1f, %+.2f against idle, %+.2f against after "
                        "the first\n",
                        1 + 2 * floodRuns, *afterMany, *afterMany - *idle, *afterMany - *after);
    }
}

// ---------------------------------------------------------------------------
// In this process: where the start goes, redraws per key, raising.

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

std::vector<xcb_window_t> shadeIds(const AppDelegate &delegate)
{
    std::vector<xcb_window_t> ids;
    for (QWidget *shade : delegate.shadeWindows())
        ids.push_back(xcb_window_t(shade->winId()));
    return ids;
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
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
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
    // The loop sleeps until the server has news, as the program's does: a
    // loop that spins would compete for the processor with the server and
    // the two clients, and be served later than a sleeper that wakes.
    QEventLoop loop;
    QTimer check;
    QDeadlineTimer deadline(20000);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done || deadline.hasExpired())
            loop.quit();
    });
    check.start(50);
    loop.exec();
    done = true;
    sampler.join();
    intruder.join();
    return share;
}

void inProcessFigures(XTypist &typist, LockWatch &watch, Verdicts &verdict)
{
    PlatformBackend backend;
    SignedInStore secrets;
    PlatformServices services = backend.services();
    services.secretStore = &secrets;
    AppDelegate delegate(services);
    delegate.applicationDidFinishLaunching();

    // Where the start goes: the tap alone (its own connection, keymap,
    // grabs), taken and dropped the same way.
    Samples tapMs;
    for (int round = 0; round < lockRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto tap = backend.services().input->tapCreate(swallowInput, &delegate);
        tapMs.add(clock.nsecsElapsed() / 1e6);
        if (!tap)
            break;
        backend.services().input->invalidate(*tap);
        tap.reset();
        settle(20);
    }
    std::printf("  of quellpad's start, creating the tap alone takes %s ms\n", tapMs.spread(3).c_str());

    // Redraws per key: each key is read, then the loop runs a while so any
    // redraw it caused has happened. The shade paints a key's boxes once
    // for all of them.
    PaintCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    delegate.start();
    if (!eventTap || !spinUntil([&] { return watch.look().allBlack; })) {
        std::printf("redraws per key: cleaning did not start in this process %s\n", verdict(false));
        return;
    }
    settle(300);
    // k: 0→1, k: 1→1, e: 1→2, x: 2→0, x: 0→0, Shift: no letter; and the
    // boxes each changes.
    struct Key {
        QChar letter;
        int boxes;
    };
    const Key keys[] = {{QLatin1Char('k'), 1}, {QLatin1Char('k'), 0}, {QLatin1Char('e'), 1},
                        {QLatin1Char('x'), 2}, {QLatin1Char('x'), 0}, {QChar(), 0}};
    int minOnChange = INT_MAX, maxOnChange = 0, onSame = 0, updatesOnSame = 0;
    // Where a key that changed boxes was not one paint.
    int wrongRedraws = 0;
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
            if (key.boxes > 0) {
                minOnChange = std::min(minOnChange, n);
                maxOnChange = std::max(maxOnChange, n);
                if (n != 1)
                    ++wrongRedraws;
            } else {
                updatesOnSame += counter.updateRequests.value(shade);
            }
        }
        if (key.boxes == 0)
            onSame += total;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    const bool paintsPass = wrongRedraws == 0 && onSame == 0 && updatesOnSame == 0;
    std::printf("redraws per key on %d shades: progress changed %d..%d paints per shade, %d not one paint "
                "(target 0); unchanged %d paints / %d update requests in all (target 0) %s\n",
                shadeCount, minOnChange, maxOnChange, wrongRedraws, onSame, updatesOnSame,
                verdict(paintsPass));

    // A window that raises itself every millisecond, against the shades:
    // the share of samples of the stacking order in which it is above.
    const RaiseShare share = measureRaiseShare(delegate);
    const bool raisePass = share.samples > 0 && share.above <= raiseShareTarget * share.samples;
    std::printf("shade above a window raising itself every ms: above the shade in %d of %d samples "
                "(%.1f %%, target <= %.0f %%) %s\n",
                share.above, share.samples, 100.0 * share.above / std::max(1, share.samples),
                100 * raiseShareTarget, verdict(raisePass));

    typist.type(QStringLiteral("kelp"));
    spinUntil([] { return !eventTap; });
    settle(50);
}

// ---------------------------------------------------------------------------
// exec → tray icon registered, and idle memory, against a bare Qt tray app.

struct TrayFigures {
    Samples registeredMs, residentMB;
    int failures = 0;
};

void trayStartOnce(QProcess &watcher, const QString &program, TrayFigures &out)
{
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    const Clock::time_point start = Clock::now();
    app.start(program, {});
    Clock::time_point registeredAt;
    if (waitForLineStartingWith(watcher, "registered ", 20000, &registeredAt).isEmpty()) {
        ++out.failures;
    } else {
        out.registeredMs.add(std::chrono::duration<double, std::milli>(registeredAt - start).count());
        sleepMs(1000);
        if (const auto resident = processstats::residentMB(pid_t(app.processId())))
            out.residentMB.add(*resident);
    }
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

void trayFigures(Verdicts &verdict)
{
    // Signed in, as on every start but the first: the token in a real
    // keyring, the account service at a closed port (its refresh fails at
    // once and changes nothing).
    KeyringDaemon keyring;
    if (!keyring.start()) {
        std::printf("exec -> tray icon: the keyring did not start %s\n", verdict(false));
        return;
    }
    QSettings settings;
    settings.setValue(QStringLiteral("Server"), QStringLiteral("http://127.0.0.1:9/"));
    settings.setValue(QStringLiteral("Email:127.0.0.1"), QStringLiteral("bench@example.com"));
    settings.sync();
    platform::SecretServiceStore secrets;
    if (!Keychain::save(secrets, QStringLiteral("bench-token"), QStringLiteral("127.0.0.1"))) {
        std::printf("exec -> tray icon: the token could not be stored %s\n", verdict(false));
        return;
    }
    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(QStringLiteral(QUELLPAD_SNI_WATCHER), {});
    if (waitForLineStartingWith(watcher, "ready", 20000).isEmpty()) {
        std::printf("exec -> tray icon: the stand-in panel did not start %s\n", verdict(false));
        return;
    }
    TrayFigures quellpad, bare;
    for (int round = 0; round < trayRounds; ++round) {
        trayStartOnce(watcher, QStringLiteral(QUELLPAD_PROGRAM), quellpad);
        trayStartOnce(watcher, QStringLiteral(QUELLPAD_BARE_TRAY), bare);
    }
    watcher.kill();
    watcher.waitForFinished(5000);
    const bool complete = quellpad.failures == 0 && bare.failures == 0;
    const double start = quellpad.registeredMs.median(), bareStart = bare.registeredMs.median();
    std::printf("exec -> tray icon registered (ms, min / median / max of %d): quellpad %s, bare Qt tray app "
                "%s; ratio %s (target <= %.1fx)%s %s\n",
                trayRounds, quellpad.registeredMs.spread(1).c_str(), bare.registeredMs.spread(1).c_str(),
                ratioText(start, bareStart).c_str(), trayStartTarget,
                complete ? "" : " (an icon did not register)",
                verdict(complete && start <= trayStartTarget * bareStart));
    const double rss = quellpad.residentMB.median(), bareRss = bare.residentMB.median();
    std::printf("idle resident memory 1 s after the icon (MB): quellpad %s, bare Qt tray app %s; ratio %s "
                "(target <= %.1fx) %s\n",
                quellpad.residentMB.spread(1).c_str(), bare.residentMB.spread(1).c_str(),
                ratioText(rss, bareRss).c_str(), idleResidentTarget,
                verdict(complete && !bare.residentMB.empty() && rss <= idleResidentTarget * bareRss));
}

// ---------------------------------------------------------------------------

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int minimalLockChild()
{
    MinimalLock lock;
    if (!lock.isUsable()) {
        say("failed");
        return 1;
    }
    say("ready");
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "start", 5) == 0) {
            if (!lock.lock()) {
                say("failed");
                continue;
            }
            say("locked");
            lock.runUntilUnlocked();
            say("released");
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool everyFigure = true;
    // --only=latency,inprocess,cleaning,tray runs just those groups, for
    // working on one figure; the verdict then covers only what ran.
    QList<QByteArray> groups = {"latency", "inprocess", "cleaning", "tray"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--minimal-lock-child")
            return minimalLockChild();
        if (argument == "--screens-only")
            everyFigure = false;
        if (argument.startsWith("--only="))
            groups = argument.mid(7).split(',');
    }
    const auto runs = [&groups](const char *group) {
        return groups.contains(group);
    };

    QApplication application(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    // The white window under everything comes first, the witness above it.
    LockWatch watch;
    XPeer observer;
    XTypist typist;
    if (!watch.isUsable() || !observer.isUsable() || !typist.isUsable()) {
        std::fprintf(stderr,
                     "quellpad-bench: needs an X server with XKB, XTEST and 32-bit pixels (DISPLAY)\n");
        return 1;
    }
    XWitness witness(QRect(100, 100, 400, 300), keysym::f7);
    typist.moveTo(300, 250);
    witness.takeFocus();

    QStringList screens;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        screens << QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    }
    std::printf("monitors: %d (%s)\n", watch.monitorCount(), qPrintable(screens.join(QStringLiteral(", "))));
    std::fflush(stdout);

    Verdicts verdict;
    if (runs("latency"))
        lockLatencies(watch, typist, observer, verdict);
    std::fflush(stdout);
    if (everyFigure && runs("inprocess")) {
        inProcessFigures(typist, watch, verdict);
        std::fflush(stdout);
    }
    if (runs("cleaning"))
        costsOfCleaning(watch, typist, observer, witness, everyFigure, verdict);
    std::fflush(stdout);
    if (everyFigure && runs("tray"))
        trayFigures(verdict);
    std::printf("overall, %d monitor%s: %s\n", watch.monitorCount(), watch.monitorCount() == 1 ? "" : "s",
                verdict.all() ? "PASS" : "MISS");
    return 0;
}
