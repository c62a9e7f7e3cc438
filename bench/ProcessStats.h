#pragma once

// What /proc tells about a process the benchmark watches: its CPU time, its
// resident memory, how often its threads were switched out (each switch a
// wake-up or a preemption), and its children.

#include <QByteArray>

#include <optional>
#include <sys/types.h>

namespace processstats {

// CPU time of every thread of the process, in nanoseconds (schedstat).
std::optional<double> cpuNs(pid_t pid);
// Resident set size in megabytes (10^6 bytes).
std::optional<double> residentMB(pid_t pid);
// The part of it that maps files (libraries, fonts, caches): pages the
// system shares with other programs and can drop and read again.
std::optional<double> fileResidentMB(pid_t pid);
// Voluntary plus involuntary context switches, summed over every thread.
std::optional<long long> contextSwitches(pid_t pid);
// A child of parent whose command name starts with prefix.
std::optional<pid_t> childNamed(pid_t parent, const QByteArray &prefix);
// The X server this process runs under, when one of its ancestors started
// it (as the benchmark's runner does with its Xvfb).
std::optional<pid_t> xServer();

} // namespace processstats
