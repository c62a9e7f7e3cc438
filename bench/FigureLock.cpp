// click -> input taken, click -> every screen black, unlock -> input free.
//
// The program is started from its tray menu, as a person does: the panel
// opens the menu (AboutToShow, GetLayout), and the click (Event "clicked")
// is the moment counted from. The anchors run in the same rounds, in turn:
// the resident minimal lock (told by a line on standard input), the floor
// (its black windows already mapped beneath, only raised) and, from exec,
// Debian's screen lockers, each killed after its round.

#include "Figures.h"
#include "ProcessStats.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

struct Run {
    Samples grabbed, black, unlock;
    // USS of the lock and its helpers while locked against just before.
    Samples growthMiB;
    std::string failure;
};

std::optional<long long> ussKiB(pid_t pid)
{
    const auto tree = processstats::memoryOfTree(pid);
    return tree ? std::optional<long long>(tree->memory.ussKiB) : std::nullopt;
}

struct Locker {
    std::string name;
    QStringList command;
    bool available = false;
    // It shows its password prompt at a first key (taken by the prompt as
    // an empty line), and reads the password only then.
    bool promptFirst = false;
};

using Watch = ScreenWatch::Watch;

// Adds the time of what is watched; false with the failure told.
bool addTiming(const ScreenWatch::Timing &timing, Watch watch, Run &run)
{
    if (watch == Watch::input ? !timing.grabbedMs : !timing.blackMs) {
        run.failure =
            watch == Watch::input ? "input was not taken in time" : "not every screen was black in time";
        return false;
    }
    if (watch == Watch::input)
        run.grabbed.add(*timing.grabbedMs);
    else
        run.black.add(*timing.blackMs);
    return true;
}

bool lockRound(Bench &bench, Watch watch, const std::function<Clock::time_point()> &request,
               const std::function<bool()> &confirm, pid_t pid, Run &run)
{
    if (!bench.watch.waitUntilClear()) {
        run.failure = "the screen was not clear of the last lock";
        return false;
    }
    const auto idleKiB = ussKiB(pid);
    const ScreenWatch::Timing timing = bench.watch.time(request, watch);
    if (confirm && !confirm()) {
        run.failure = "it did not lock";
        return false;
    }
    if (!addTiming(timing, watch, run))
        return false;
    if (!bench.watch.waitUntilLocked()) {
        run.failure = "it did not both take input and cover every screen";
        return false;
    }
    sleepMs(100);
    if (const auto lockedKiB = ussKiB(pid); idleKiB && lockedKiB)
        run.growthMiB.add(double(*lockedKiB - *idleKiB) / 1024.0);
    const auto unlock = unlockTimed(bench);
    if (!unlock) {
        run.failure = "the word did not unlock it";
        return false;
    }
    run.unlock.add(*unlock);
    return true;
}

std::vector<Locker> lockers()
{
    // The shell says "exec" and becomes the locker: the time counts from
    // there. The lockers check a password, which root in a container often
    // has none of: the runner then names a shadow file in which the account's
    // password is the unlock word, mounted for the locker alone.
    const QString shadow = qEnvironmentVariable("QUELLPAD_BENCH_PRIVATE_SHADOW");
    const QString execNote = QStringLiteral("echo exec && exec \"$0\" \"$@\"");
    std::vector<Locker> out;
    const auto add = [&](const char *name, QStringList command, bool promptFirst = false) {
        Locker locker{name, {}, !QStandardPaths::findExecutable(command.first()).isEmpty(), promptFirst};
        if (shadow.isEmpty())
            locker.command = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), execNote} + command;
        else
            locker.command = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"),
                                         QStringLiteral("sh"), QStringLiteral("-c"),
                                         QStringLiteral("mount --bind \"$QUELLPAD_BENCH_PRIVATE_SHADOW\" "
                                                        "/etc/shadow && ") +
                                             execNote} +
                             command;
        out.push_back(locker);
    };
    add("xtrlock -b", {QStringLiteral("xtrlock"), QStringLiteral("-b")});
    add("slock", {QStringLiteral("slock")});
    add("i3lock -n -c 000000",
        {QStringLiteral("i3lock"), QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("000000")});
    add("xsecurelock", {QStringLiteral("xsecurelock")}, true);
    return out;
}

// A locker's round from exec; its unlock is the word and Return, as its
// password, timed from the Return.
bool lockerRound(Bench &bench, const Locker &locker, Watch watch, Run &run)
{
    if (!bench.watch.waitUntilClear()) {
        run.failure = "the screen was not clear of the last lock";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const ScreenWatch::Timing timing = bench.watch.time(
        [&] {
            process.start(locker.command.first(), locker.command.mid(1));
            Clock::time_point execAt = Clock::now();
            waitForLineStartingWith(process, "exec", 5000, &execAt);
            return execAt;
        },
        watch, 5000);
    bool ok = addTiming(timing, watch, run) && bench.watch.waitUntilLocked(5000);
    if (ok) {
        // Ready for keys: some lockers read the keyboard a moment after
        // they have taken it.
        sleepMs(300);
        if (locker.promptFirst) {
            bench.typist.type("\n");
            bench.typist.sync();
            sleepMs(500);
        }
        const auto unlock = unlockTimed(bench, "kelp\n");
        if (unlock)
            run.unlock.add(*unlock);
    } else {
        const QByteArray said = process.readAllStandardError().trimmed();
        if (!said.isEmpty())
            run.failure = said.left(200).toStdString();
    }
    process.kill();
    process.waitForFinished(5000);
    return ok;
}

std::string perMonitor(const Samples &growth, int monitors)
{
    Samples out;
    for (const double value : growth.values())
        out.add(value / monitors);
    return out.empty() ? std::string("n/a") : out.spread();
}

std::string spreadOf(const Samples &samples, int decimals = 2)
{
    return samples.empty() ? std::string("n/a") : samples.spread(decimals) + " ms";
}

} // namespace

std::optional<double> unlockTimed(Bench &bench, std::string_view word)
{
    Typist &typist = bench.typist;
    typist.type(word.substr(0, word.size() - 1));
    typist.sync();
    sleepMs(60);
    const std::uint8_t last = typist.code(word.back());
    const auto released = bench.watch.timeRelease([&] {
        const Clock::time_point at = Clock::now();
        typist.press(last);
        typist.flush();
        return at;
    });
    typist.release(last);
    typist.sync();
    return released;
}

bool unlock(Bench &bench)
{
    bench.typist.type("kelp");
    bench.typist.sync();
    return bench.watch.waitUntilClear();
}

void lockFigures(Bench &bench)
{
    Report &report = bench.report;
    LineLock minimal, floor;
    if (!minimal.start(QStringLiteral(QUELLPAD_MINIMAL_LOCK), {}) ||
        !floor.start(QStringLiteral(QUELLPAD_MINIMAL_LOCK), {QStringLiteral("--floor")})) {
        report.figure("click-input", "click -> input taken", "the minimal lock did not start", "<= 2 ms", {});
        return;
    }
    std::vector<Locker> others = lockers();
    Run program, minimalRun, floorRun;
    std::vector<Run> lockerRuns(others.size());
    std::vector<bool> lockerGaveUp(others.size(), false);
    std::string failure;
    // Each resident lock is timed twice a round, once to input taken and
    // once to black; Debian's lockers, from exec, one of the two in turn.
    Session &session = bench.session;
    const auto clickStart = [&] {
        if (!session.tray().openMenu(QStringLiteral("Start Quellpad")))
            return Clock::now();
        // A person's hand takes a moment from the menu to the item.
        sleepMs(50);
        return session.tray().click();
    };
    for (int round = 0; round < bench.rounds && failure.empty(); ++round) {
        for (const Watch watch : {Watch::input, Watch::black}) {
            const std::string at = ", round " + std::to_string(round) + ": ";
            if (!lockRound(bench, watch, clickStart, {}, session.programPid(), program)) {
                failure = "the program" + at + program.failure;
                break;
            }
            if (!lockRound(
                    bench, watch, [&] { return minimal.requestLock(); },
                    [&] { return minimal.waitForLocked(); }, minimal.pid(), minimalRun)) {
                failure = "the minimal lock" + at + minimalRun.failure;
                break;
            }
            if (!lockRound(
                    bench, watch, [&] { return floor.requestLock(); }, [&] { return floor.waitForLocked(); },
                    floor.pid(), floorRun)) {
                failure = "the floor" + at + floorRun.failure;
                break;
            }
        }
        for (std::size_t i = 0; i < others.size() && failure.empty(); ++i)
            if (others[i].available && !lockerGaveUp[i] &&
                !lockerRound(bench, others[i], round % 2 ? Watch::black : Watch::input, lockerRuns[i]))
                lockerGaveUp[i] = lockerRuns[i].grabbed.empty() && lockerRuns[i].black.empty();
    }
    minimal.finish();
    floor.finish();
    if (!failure.empty()) {
        report.figure("click-input", "click -> input taken", failure, "<= 2 ms", {});
        report.figure("click-black", "click -> every screen black", failure, "<= 1.5x the minimal lock", {});
        report.figure("unlock-free", "unlock -> input free", failure, "below xtrlock's", {});
        bench.watch.waitUntilClear();
        return;
    }

    const int n = int(program.grabbed.size());
    const int nBlack = int(program.black.size());
    report.figure("click-input", format("click -> input taken (ms, min / median / max of %d)", n),
                  format("quellpad %s, resident minimal lock %s, floor %s", program.grabbed.spread().c_str(),
                         minimalRun.grabbed.spread().c_str(), floorRun.grabbed.spread().c_str()),
                  "<= 2 ms", program.grabbed.median() <= 2.0);
    report.figure("click-black", format("click -> every screen black (ms, min / median / max of %d)", nBlack),
                  format("quellpad %s, resident minimal lock %s, %s", program.black.spread().c_str(),
                         minimalRun.black.spread().c_str(),
                         ratioText(program.black.median(), minimalRun.black.median()).c_str()),
                  "<= 1.5x the minimal lock", program.black.median() <= 1.5 * minimalRun.black.median());

    const Run *xtrlock = nullptr;
    for (std::size_t i = 0; i < others.size(); ++i)
        if (others[i].name.rfind("xtrlock", 0) == 0)
            xtrlock = &lockerRuns[i];
    const bool haveXtrlock = xtrlock && !xtrlock->unlock.empty();
    report.figure(
        "unlock-free", format("unlock -> input free (ms, min / median / max of %zu)", program.unlock.size()),
        format("quellpad %s, xtrlock %s, %s", program.unlock.spread(3).c_str(),
               haveXtrlock ? xtrlock->unlock.spread(3).c_str() : "n/a",
               haveXtrlock ? ratioText(program.unlock.median(), xtrlock->unlock.median()).c_str() : "n/a"),
        "below xtrlock's",
        haveXtrlock ? std::optional<bool>(program.unlock.median() < xtrlock->unlock.median()) : std::nullopt);

    report.note(
        format("USS growth while cleaning, later cleanings of the same process (MiB per monitor, min / "
               "median / max of %zu): quellpad %s, resident minimal lock %s",
               program.growthMiB.size(), perMonitor(program.growthMiB, report.monitors()).c_str(),
               perMonitor(minimalRun.growthMiB, report.monitors()).c_str()));
    // Which unlock was slowest: a slow first one after a start tells
    // something else than a slow one anywhere.
    const std::vector<double> &unlocks = program.unlock.values();
    if (!unlocks.empty()) {
        const auto slowest = std::max_element(unlocks.begin(), unlocks.end());
        report.note(format("the program's slowest unlock was number %d of the %zu timed here, %.3f ms",
                           int(slowest - unlocks.begin()) + 1, unlocks.size(), *slowest));
    }
    // The anchors, each figure's yardsticks.
    report.note(format("resident minimal lock: input taken %s, black %s, unlock %s",
                       spreadOf(minimalRun.grabbed).c_str(), spreadOf(minimalRun.black).c_str(),
                       spreadOf(minimalRun.unlock, 3).c_str()));
    report.note(format("floor (black windows mapped beneath, raised): input taken %s, black %s, unlock %s",
                       spreadOf(floorRun.grabbed).c_str(), spreadOf(floorRun.black).c_str(),
                       spreadOf(floorRun.unlock, 3).c_str()));
    for (std::size_t i = 0; i < others.size(); ++i) {
        const Run &run = lockerRuns[i];
        if (!others[i].available) {
            report.note(others[i].name + ": not installed (scripts/install-deps.sh test installs it)");
            continue;
        }
        if (run.grabbed.empty() && run.black.empty()) {
            report.note(others[i].name + ": could not be timed (" + run.failure + ")");
            continue;
        }
        report.note(
            format("%s from exec: input taken %s (%zu rounds), black %s (%zu), unlock with its password "
                   "%s (%zu)",
                   others[i].name.c_str(), spreadOf(run.grabbed).c_str(), run.grabbed.size(),
                   spreadOf(run.black).c_str(), run.black.size(), spreadOf(run.unlock, 3).c_str(),
                   run.unlock.size()));
    }
    if (bench.watch.grabbedByMistake())
        report.note("a grab question of the watch was granted; a lock may have been refused for it");
}
