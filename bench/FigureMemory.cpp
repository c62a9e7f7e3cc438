// A freshly started program's memory and wake-ups: idle once its start has
// settled, then through its first cleaning, started from the tray menu.
// Memory is USS (the pages no other process maps) and PSS, summed over the
// program and every helper process it has at that moment; wake-ups are the
// context switches of every thread of them.

#include "Figures.h"
#include "ProcessStats.h"

namespace {

// After the icon: the profile's refresh, the timers of the start, the
// first paint of anything are all over by then.
constexpr int settleAfterStartMs = 6000;
constexpr int quietMs = 10000;

struct Reading {
    processstats::TreeMemory memory;
    std::string text;
};

std::optional<Reading> read(pid_t pid)
{
    const auto tree = processstats::memoryOfTree(pid);
    if (!tree)
        return std::nullopt;
    return Reading{*tree, format("USS %.1f MiB, PSS %.1f MiB in %d processes", tree->memory.ussKiB / 1024.0,
                                 tree->memory.pssKiB / 1024.0, tree->processes)};
}

processstats::Wakeups wakeups(pid_t pid, int ms)
{
    const auto before = processstats::snapshotOfTree(pid);
    sleepMs(ms);
    return processstats::wakeupsBetween(before, processstats::snapshotOfTree(pid));
}

std::string helpersOf(pid_t pid)
{
    std::string names;
    for (const pid_t child : processstats::descendants(pid))
        names += (names.empty() ? "" : ", ") + processstats::nameOf(child).toStdString();
    return names.empty() ? std::string("none") : names;
}

} // namespace

void memoryFigures(Bench &bench)
{
    Report &report = bench.report;
    Session &session = bench.session;
    const auto fail = [&](const std::string &why) {
        report.figure("uss-growth", "USS growth while cleaning", why, "<= 1 MiB per monitor", {});
        report.figure("wakeups", "wake-ups idle and cleaning without input", why, "0", {});
    };
    if (!session.startProgram()) {
        fail("the program's icon did not register: " + session.programLog().toStdString());
        return;
    }
    const pid_t pid = session.programPid();
    sleepMs(settleAfterStartMs);
    const auto idle = read(pid);
    const std::string helpers = helpersOf(pid);
    const auto idleWakes = wakeups(pid, quietMs);

    if (!bench.watch.waitUntilClear() || !session.tray().openMenu(QStringLiteral("Start Quellpad"))) {
        fail("the tray menu had no Start Quellpad");
        return;
    }
    session.tray().click();
    if (!bench.watch.waitUntilLocked()) {
        fail("cleaning did not start from the menu");
        return;
    }
    sleepMs(1000);
    const auto cleaning = read(pid);
    const std::string cleaningHelpers = helpersOf(pid);
    const auto cleaningWakes = wakeups(pid, quietMs);
    // Keys that change the progress may make the shades take more.
    bench.typist.type("kxkxkx");
    bench.typist.sync();
    sleepMs(300);
    const auto afterKeys = read(pid);
    const bool unlocked = unlock(bench);
    sleepMs(1000);
    const auto after = read(pid);

    if (!idle || !cleaning || !afterKeys || !after) {
        fail("/proc could not be read for the program");
        return;
    }
    const long long most = std::max(cleaning->memory.memory.ussKiB, afterKeys->memory.memory.ussKiB);
    const double perMonitorMiB = double(most - idle->memory.memory.ussKiB) / 1024.0 / report.monitors();
    const long long mostPss = std::max(cleaning->memory.memory.pssKiB, afterKeys->memory.memory.pssKiB);
    const double pssPerMonitorMiB = double(mostPss - idle->memory.memory.pssKiB) / 1024.0 / report.monitors();
    report.figure("uss-growth", "USS growth while cleaning (the first cleaning of a fresh start)",
                  format("%.2f MiB per monitor, PSS %.2f (idle %s; cleaning %s; after 6 keys %s)",
                         perMonitorMiB, pssPerMonitorMiB, idle->text.c_str(), cleaning->text.c_str(),
                         afterKeys->text.c_str()),
                  "<= 1 MiB per monitor", unlocked && perMonitorMiB <= 1.0);
    // Memory the program shares with the X server (the shared-memory
    // images it draws the shades into) is in neither process's USS; its
    // share shows in PSS.
    report.note("PSS counts a share of what the program shares with the X server, such as shared-memory "
                "images; USS does not");
    report.note(format("after unlocking: %s, USS %+.2f MiB against idle", after->text.c_str(),
                       double(after->memory.memory.ussKiB - idle->memory.memory.ussKiB) / 1024.0));
    report.note("helper processes: idle " + helpers + "; cleaning " + cleaningHelpers);
    report.figure(
        "wakeups",
        format("wake-ups idle and cleaning without input (context switches over %d s)", quietMs / 1000),
        format("idle %lld, cleaning %lld", idleWakes.total, cleaningWakes.total), "0",
        idleWakes.total == 0 && cleaningWakes.total == 0);
    if (idleWakes.total > 0 || cleaningWakes.total > 0)
        report.note(format("threads that woke: idle %s; cleaning %s",
                           idleWakes.total ? idleWakes.who.constData() : "none",
                           cleaningWakes.total ? cleaningWakes.who.constData() : "none"));
}
