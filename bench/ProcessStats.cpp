/*
 * Reads figures about processes from the text files in /proc, afresh at each call. CPU time and
 * context switches are summed over a process's threads, memory comes from its status file, and the
 * search for children and for the X server follows parent ids. Processes and threads may end
 * between listing and reading, so a file that cannot be opened reads as empty, and a figure with
 * nothing behind it is nullopt rather than zero.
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

// A status line's number ("VmRSS:   1234 kB" gives 1234).
std::optional<long long> statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon must follow at once, so that asking for "Rss" would not match "RssFile:".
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
    // An empty line, as from a process that has ended, finds neither parenthesis and leaves here.
    if (open < 0 || close < open)
        return std::nullopt;
    // Skips the parenthesis and the space after it. "42 (a) b) S 7" gives the name "a) b" and the
    // rest "S", "7", so the parent is entry 1.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    return StatLine{line.mid(open + 1, close - open - 1), pid_t(rest.value(1).toLongLong())};
}

} // namespace

std::optional<double> cpuNs(pid_t pid)
{
    double total = 0;
    bool any = false;
    for (const QString &task : threadsOf(pid)) {
        const QByteArray stat = readProc(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        // A thread that has ended drops out of the sum together with the time it used, so two
        // readings compare well only while the same threads live.
        if (stat.isEmpty())
            continue;
        total += stat.split(' ').value(0).toDouble();
        any = true;
    }
    return any ? std::optional<double>(total) : std::nullopt;
}

std::optional<double> residentMB(pid_t pid)
{
    const auto kib = statusField(readProc(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS");
    // The kernel's kB is 1024 bytes: 250000 kB gives 256 MB.
    return kib ? std::optional<double>(*kib * 1024.0 / 1e6) : std::nullopt;
}

std::optional<double> fileResidentMB(pid_t pid)
{
    const auto kib = statusField(readProc(QStringLiteral("/proc/%1/status").arg(pid)), "RssFile");
    return kib ? std::optional<double>(*kib * 1024.0 / 1e6) : std::nullopt;
}

std::optional<long long> contextSwitches(pid_t pid)
{
    long long total = 0;
    bool any = false;
    for (const QString &task : threadsOf(pid)) {
        const QByteArray status = readProc(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        const auto voluntary = statusField(status, "voluntary_ctxt_switches");
        const auto involuntary = statusField(status, "nonvoluntary_ctxt_switches");
        // A thread counts with both numbers or not at all.
        if (!voluntary || !involuntary)
            continue;
        total += *voluntary + *involuntary;
        any = true;
    }
    return any ? std::optional<long long>(total) : std::nullopt;
}

std::optional<pid_t> childNamed(pid_t parent, const QByteArray &prefix)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        // Skips entries that are not processes, such as "self" or "sys".
        if (!number)
            continue;
        const auto stat = statOf(pid);
        // The first match in listing order wins. The kernel cuts this name to 15 characters, so a
        // longer prefix finds nothing.
        if (stat && stat->parent == parent && stat->name.startsWith(prefix))
            return pid;
    }
    return std::nullopt;
}

std::optional<pid_t> xServer()
{
    // Looks among the children of the parent, then of the grandparent and so on, so the server may
    // be a sibling of this process or of one of its ancestors. The climb stops before process 1,
    // whose children are not searched.
    for (pid_t ancestor = getppid(); ancestor > 1;) {
        if (const auto server = childNamed(ancestor, "Xvfb"))
            return server;
        const auto stat = statOf(ancestor);
        if (!stat)
            break;
        ancestor = stat->parent;
    }
    return std::nullopt;
}

} // namespace processstats
