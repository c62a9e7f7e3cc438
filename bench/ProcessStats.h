#pragma once

// What /proc tells about the processes the benchmark watches: their CPU
// time, their memory as the system counts what is theirs (USS: the pages no
// other process maps; PSS: those plus their share of the pages they share),
// how often their threads were switched out (each switch a wake-up or a
// preemption), and their children.

#include <QByteArray>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace processstats {

struct Memory {
    // Private_Clean + Private_Dirty, and Pss, in KiB.
    long long ussKiB = 0;
    long long pssKiB = 0;
    Memory &operator+=(const Memory &other)
    {
        ussKiB += other.ussKiB;
        pssKiB += other.pssKiB;
        return *this;
    }
};

// The text of /proc/PID/smaps_rollup read as USS and PSS; nullopt when a
// field is missing or unreadable.
std::optional<Memory> parseSmapsRollup(const QByteArray &text);
// One process's memory.
std::optional<Memory> memoryOf(pid_t pid);
// Every process below pid (children, theirs, ...), found by their parents.
std::vector<pid_t> descendants(pid_t pid);
// pid and every process below it, and how many processes that was.
struct TreeMemory {
    Memory memory;
    int processes = 0;
};
std::optional<TreeMemory> memoryOfTree(pid_t pid);

// CPU time of every thread of the process, in nanoseconds (schedstat).
std::optional<double> cpuNs(pid_t pid);
// The same summed over pid and every process below it.
std::optional<double> treeCpuNs(pid_t pid);
// Every thread of pid and of the processes below it, with its switches so
// far, to be compared with a later snapshot.
struct Snapshot {
    struct Thread {
        pid_t process, thread;
        QByteArray name;
        long long switches;
    };
    std::vector<Thread> threads;
};
Snapshot snapshotOfTree(pid_t pid);
// The wake-ups between two snapshots: a thread seen in both counts its
// further switches, one that came since all of its own, one that went
// counts once (its end, at least, was a wake-up). Also what woke, as
// "name xN" each.
struct Wakeups {
    long long total = 0;
    QByteArray who;
};
Wakeups wakeupsBetween(const Snapshot &before, const Snapshot &after);
// The command name (comm) of a process.
QByteArray nameOf(pid_t pid);
// The X server this process runs under, when one of its ancestors started
// it (as the benchmark's runner does with its Xvfb).
std::optional<pid_t> xServer();
// The host's load average over the last minute.
double loadAverage();

} // namespace processstats
