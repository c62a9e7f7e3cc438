/*
 * Reads memory, CPU time and context switches of a process and its descendants from Linux's /proc.
 * Processes and threads can vanish between listing and reading, so a failed read gives an empty
 * value: for the root process the tree sums then return nothing, while a lost descendant or thread
 * is skipped. Wake-ups take two calls of snapshotOfTree, one before and one after the period,
 * which wakeupsBetween compares.
 */
#include "ProcessStats.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace processstats {

namespace {

QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList threadsOf(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// A line's number ("VmRSS:   1234 kB" gives 1234).
std::optional<long long> field(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(name) && line.size() > name.size() && line[name.size()] == ':') {
            bool ok = false;
            const long long value = line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional<long long>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

struct StatLine {
    QByteArray name;
    pid_t parent = 0;
};

// pid (comm) state ppid …; comm may hold spaces and parentheses, so the
// fields are read past the last ')'.
std::optional<StatLine> statOf(pid_t pid)
{
    const QByteArray line = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    return StatLine{line.mid(open + 1, close - open - 1), pid_t(rest.value(1).toLongLong())};
}

std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        // Drops the entries that are not processes, such as "self" or "meminfo".
        if (number)
            out.push_back(pid);
    }
    return out;
}

// The root's value is required; a descendant without one, perhaps just ended, adds nothing.
template <typename T, typename Of> std::optional<T> sumOverTree(pid_t pid, Of of)
{
    auto total = of(pid);
    if (!total)
        return std::nullopt;
    for (const pid_t child : descendants(pid))
        if (const auto value = of(child))
            *total += *value;
    return total;
}

} // namespace

// Values are in kB. Private_Clean 300 and Private_Dirty 1200 give 1500 of private memory, with Pss
// kept beside it. One missing field voids the result, so a partial sum is never reported.
std::optional<Memory> parseSmapsRollup(const QByteArray &text)
{
    const auto clean = field(text, "Private_Clean");
    const auto dirty = field(text, "Private_Dirty");
    const auto pss = field(text, "Pss");
    if (!clean || !dirty || !pss)
        return std::nullopt;
    return Memory{*clean + *dirty, *pss};
}

std::optional<Memory> memoryOf(pid_t pid)
{
    return parseSmapsRollup(readProc(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)));
}

// Reads each process's parent once, then walks down from pid through that table. With 20 and 40
// under 10, and 30 under 20, descendants(10) gives 20, 40 and 30. The pid itself is not included,
// and callers add it themselves.
std::vector<pid_t> descendants(pid_t pid)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const pid_t candidate : allProcesses())
        if (const auto stat = statOf(candidate))
            parents.emplace_back(candidate, stat->parent);
    std::vector<pid_t> out;
    std::vector<pid_t> queue{pid};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (const auto &[child, itsParent] : parents)
            if (itsParent == parent) {
                out.push_back(child);
                queue.push_back(child);
            }
    }
    return out;
}

std::optional<TreeMemory> memoryOfTree(pid_t pid)
{
    const auto own = memoryOf(pid);
    if (!own)
        return std::nullopt;
    // The count starts at 1 for the root and grows with the descendants whose memory could be
    // read, so it matches what was summed.
    TreeMemory tree{*own, 1};
    for (const pid_t child : descendants(pid))
        if (const auto memory = memoryOf(child)) {
            tree.memory += *memory;
            ++tree.processes;
        }
    return tree;
}

// Adds up the first schedstat field, the time spent on the CPU in nanoseconds, over the threads
// listed at this moment. A thread that has ended is no longer in the list, so its time is not part
// of a later reading.
std::optional<double> cpuNs(pid_t pid)
{
    double total = 0;
    bool any = false;
    for (const QString &task : threadsOf(pid)) {
        const QByteArray stat = readProc(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (stat.isEmpty())
            continue;
        total += stat.split(' ').value(0).toDouble();
        any = true;
    }
    // Empty means that no thread could be read, which differs from a process that has used no CPU
    // time.
    return any ? std::optional<double>(total) : std::nullopt;
}

std::optional<double> treeCpuNs(pid_t pid)
{
    return sumOverTree<double>(pid, cpuNs);
}

Snapshot snapshotOfTree(pid_t pid)
{
    Snapshot out;
    std::vector<pid_t> processes{pid};
    const std::vector<pid_t> below = descendants(pid);
    processes.insert(processes.end(), below.begin(), below.end());
    for (const pid_t process : processes)
        for (const QString &task : threadsOf(process)) {
            const QByteArray status =
                readProc(QStringLiteral("/proc/%1/task/%2/status").arg(process).arg(task));
            const auto voluntary = field(status, "voluntary_ctxt_switches");
            const auto involuntary = field(status, "nonvoluntary_ctxt_switches");
            // The thread ended between the listing and this read, or its status has no such
            // counters; it is left out of the snapshot.
            if (!voluntary || !involuntary)
                continue;
            const QByteArray name =
                readProc(QStringLiteral("/proc/%1/task/%2/comm").arg(process).arg(task)).trimmed();
            out.threads.push_back({process, pid_t(task.toLongLong()), name, *voluntary + *involuntary});
        }
    return out;
}

// Takes each thread's growth in context switches as its wake-ups. A thread that goes from 100 to
// 103 adds 3 and is listed as "name x3"; one with no growth is not listed.
Wakeups wakeupsBetween(const Snapshot &before, const Snapshot &after)
{
    Wakeups out;
    const auto add = [&](const QByteArray &name, long long n) {
        if (n <= 0)
            return;
        out.total += n;
        out.who += (out.who.isEmpty() ? "" : ", ") + name + " x" + QByteArray::number(n);
    };
    for (const auto &thread : after.threads) {
        // A thread missing from the first snapshot started in between, so all its switches count.
        long long earlier = 0;
        // Threads are matched by process and thread id, not by name, since several threads can
        // share one.
        for (const auto &old : before.threads)
            if (old.process == thread.process && old.thread == thread.thread)
                earlier = old.switches;
        add(thread.name, thread.switches - earlier);
    }
    for (const auto &old : before.threads) {
        bool still = false;
        for (const auto &thread : after.threads)
            still = still || (old.process == thread.process && old.thread == thread.thread);
        // The final count of an ended thread is unknown, so it adds just 1, which still makes it
        // show up in the list.
        if (!still)
            add(old.name + " (ended)", 1);
    }
    return out;
}

QByteArray nameOf(pid_t pid)
{
    const auto stat = statOf(pid);
    return stat ? stat->name : QByteArray();
}

// Climbs from the parent process and searches everything below each ancestor, so an Xvfb started
// beside the benchmark by a common launcher is found, the one under the nearest ancestor first.
// The climb stops before process 1, so a server with no other common ancestor is not found.
std::optional<pid_t> xServer()
{
    for (pid_t ancestor = getppid(); ancestor > 1;) {
        for (const pid_t child : descendants(ancestor))
            if (nameOf(child) == "Xvfb")
                return child;
        const auto stat = statOf(ancestor);
        if (!stat)
            break;
        ancestor = stat->parent;
    }
    return std::nullopt;
}

// The first field is the average over the last minute; an unreadable file gives 0.
double loadAverage()
{
    return readProc(QStringLiteral("/proc/loadavg")).split(' ').value(0).toDouble();
}

} // namespace processstats
