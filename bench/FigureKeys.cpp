// A key -> its box lit on screen, and the CPU a key that changes the shown
// progress costs, the program against the resident minimal lock (which
// fills and clears boxes of its own, one flush a key).
//
// Box: the first letter box of every monitor is found by what the first
// letter changes, then each round presses "k" (box lit), timed until every
// monitor's box reads lit, and "x" (boxes dim again).
// CPU: keys alternate k and x, each a change of the progress, each flushed
// alone and paced so that it is handled before the next; the lock's CPU
// time (every thread of it and of its helpers) over the run, per key.
// Flood, beside them: 10000 keys that never change the progress, flushed
// every 500, CPU per key until the word typed after them has unlocked.

#include "Figures.h"
#include "ProcessStats.h"

#include <thread>

namespace {

constexpr int keysPerRun = 40;
constexpr auto keyGap = std::chrono::milliseconds(25);

constexpr int floodKeys = 10000;

struct KeyRun {
    Samples litMs, dimMs, cpuUsPerKey, serverUsPerKey;
    // A flood of keys that never change the progress, as fast as XTEST
    // takes them: CPU per key until the word after it has unlocked.
    Samples floodUsPerKey;
    std::string failure;
};

// Box rounds against a lock that is locked and shows no progress.
void timeBoxes(Bench &bench, KeyRun &run)
{
    Typist &typist = bench.typist;
    const std::uint8_t k = typist.code('k'), x = typist.code('x');
    if (!bench.watch.findBoxes([&] {
            typist.tap(k);
            typist.sync();
        })) {
        run.failure = "the first letter box was not found on every monitor";
        return;
    }
    typist.tap(x);
    typist.sync();
    sleepMs(100);
    for (int round = 0; round < bench.rounds; ++round) {
        const auto key = [&](std::uint8_t code) {
            return [&typist, code] {
                const Clock::time_point at = Clock::now();
                typist.tap(code);
                typist.flush();
                return at;
            };
        };
        const auto lit = bench.watch.timeBoxes(key(k), ScreenWatch::Boxes::lit);
        sleepMs(30);
        const auto dim = bench.watch.timeBoxes(key(x), ScreenWatch::Boxes::dim);
        sleepMs(30);
        if (!lit || !dim) {
            run.failure = "a box did not change within 2 s";
            return;
        }
        run.litMs.add(*lit);
        run.dimMs.add(*dim);
    }
}

void timeCpu(Bench &bench, pid_t lock, int runs, KeyRun &run)
{
    Typist &typist = bench.typist;
    const std::uint8_t k = typist.code('k'), x = typist.code('x');
    const std::optional<pid_t> server = processstats::xServer();
    for (int r = 0; r < runs; ++r) {
        const auto before = processstats::treeCpuNs(lock);
        const auto serverBefore = server ? processstats::cpuNs(*server) : std::nullopt;
        auto next = Clock::now();
        for (int i = 0; i < keysPerRun; ++i) {
            typist.tap(i % 2 == 0 ? k : x);
            typist.flush();
            next += keyGap;
            std::this_thread::sleep_until(next);
        }
        // The last key's drawing done before the meter is read.
        sleepMs(100);
        const auto after = processstats::treeCpuNs(lock);
        const auto serverAfter = server ? processstats::cpuNs(*server) : std::nullopt;
        if (!before || !after) {
            run.failure = "its CPU time could not be read";
            return;
        }
        run.cpuUsPerKey.add((*after - *before) / 1000 / keysPerRun);
        if (serverBefore && serverAfter)
            run.serverUsPerKey.add((*serverAfter - *serverBefore) / 1000 / keysPerRun);
    }
}

// Against a lock that shows no progress; ends with the word, and unlocked.
void flood(Bench &bench, pid_t lock, KeyRun &run)
{
    Typist &typist = bench.typist;
    const std::uint8_t x = typist.code('x');
    const auto before = processstats::treeCpuNs(lock);
    for (int i = 0; i < floodKeys; ++i) {
        typist.tap(x);
        if (i % 500 == 499)
            typist.flush();
    }
    // Every key before the word has been handled once the word unlocks.
    const bool unlocked = unlock(bench);
    const auto after = processstats::treeCpuNs(lock);
    if (!unlocked) {
        run.failure = "the word after a flood did not unlock it";
        return;
    }
    if (before && after)
        run.floodUsPerKey.add((*after - *before) / 1000 / (floodKeys + 4));
}

} // namespace

void keyFigures(Bench &bench)
{
    Report &report = bench.report;
    Session &session = bench.session;
    LineLock minimal;
    KeyRun program, minimalRun;
    const auto lockProgram = [&] {
        if (!bench.watch.waitUntilClear() || !session.tray().openMenu(QStringLiteral("Start Quellpad")))
            return false;
        session.tray().click();
        return bench.watch.waitUntilLocked();
    };
    const auto lockMinimal = [&] {
        if (!bench.watch.waitUntilClear())
            return false;
        minimal.requestLock();
        return minimal.waitForLocked() && bench.watch.waitUntilLocked();
    };
    std::string failure;
    if (!minimal.start(QStringLiteral(QUELLPAD_MINIMAL_LOCK), {}))
        failure = "the minimal lock did not start";
    // Boxes, then CPU in three turns of each, interleaved.
    if (failure.empty() && lockProgram()) {
        sleepMs(300);
        timeBoxes(bench, program);
        unlock(bench);
    } else if (failure.empty()) {
        failure = "the program did not lock from its menu";
    }
    if (failure.empty() && lockMinimal()) {
        sleepMs(300);
        timeBoxes(bench, minimalRun);
        unlock(bench);
    } else if (failure.empty()) {
        failure = "the minimal lock did not lock";
    }
    const int turns = 3;
    const int runsPerTurn = (bench.rounds + turns - 1) / turns;
    for (int turn = 0; turn < turns && failure.empty(); ++turn) {
        if (!lockProgram()) {
            failure = "the program did not lock from its menu";
            break;
        }
        sleepMs(300);
        timeCpu(bench, session.programPid(), runsPerTurn, program);
        flood(bench, session.programPid(), program);
        if (!lockMinimal()) {
            failure = "the minimal lock did not lock";
            break;
        }
        sleepMs(300);
        timeCpu(bench, minimal.pid(), runsPerTurn, minimalRun);
        flood(bench, minimal.pid(), minimalRun);
    }
    minimal.finish();
    if (!program.failure.empty())
        failure = "the program: " + program.failure;
    else if (!minimalRun.failure.empty())
        failure = "the minimal lock: " + minimalRun.failure;
    if (!failure.empty()) {
        report.figure("key-box", "a key -> its box lit on screen", failure, "<= 16 ms at 8 monitors", {});
        report.figure("key-cpu", "app CPU per key that changes the progress", failure,
                      "<= 1.5x the minimal lock", {});
        bench.watch.waitUntilClear();
        return;
    }
    // Judged at eight monitors; fewer monitors are printed beside it.
    const bool atEight = report.monitors() >= 8;
    report.figure(
        "key-box",
        format("a key -> its box lit on every monitor (ms, min / median / max of %zu)", program.litMs.size()),
        format("quellpad %s (dim again %s), resident minimal lock %s", program.litMs.spread().c_str(),
               program.dimMs.spread().c_str(), minimalRun.litMs.spread().c_str()),
        atEight ? "<= 16 ms" : "<= 16 ms (judged at 8 monitors)", program.litMs.median() <= 16.0);
    report.figure(
        "key-cpu",
        format("app CPU per key that changes the progress (us a key, one flush a key, min / median / "
               "max of %zu runs of %d keys)",
               program.cpuUsPerKey.size(), keysPerRun),
        format("quellpad and its helpers %s, resident minimal lock %s, %s; X server meanwhile %s us "
               "against %s us",
               program.cpuUsPerKey.spread(1).c_str(), minimalRun.cpuUsPerKey.spread(1).c_str(),
               ratioText(program.cpuUsPerKey.median(), minimalRun.cpuUsPerKey.median()).c_str(),
               program.serverUsPerKey.empty() ? "n/a" : program.serverUsPerKey.spread(1).c_str(),
               minimalRun.serverUsPerKey.empty() ? "n/a" : minimalRun.serverUsPerKey.spread(1).c_str()),
        "<= 1.5x the minimal lock", program.cpuUsPerKey.median() <= 1.5 * minimalRun.cpuUsPerKey.median());
    report.note(
        format("a flood of %d keys that never change the progress, flushed every 500 (us a key, min / "
               "median / max of %zu): quellpad and its helpers %s, resident minimal lock %s",
               floodKeys, program.floodUsPerKey.size(), program.floodUsPerKey.spread(2).c_str(),
               minimalRun.floodUsPerKey.spread(2).c_str()));
}
