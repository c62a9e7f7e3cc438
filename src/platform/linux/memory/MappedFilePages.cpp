#include "platform/linux/memory/MappedFilePages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A mapping whose pages may be given back.
struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t offset = 0;
    std::uint64_t inode = 0;
    // In memory as smaps counts it: nothing to look at when 0.
    std::uint64_t residentKb = 0;
};

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

class Descriptor {
public:
    explicit Descriptor(const char *path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Calls line(text) for each line of the file, through a small buffer: smaps
// runs to hundreds of kilobytes, and reading it whole would be a heap block
// of that size on each reading, the very thing this gives back.
template <typename Line> bool forEachLine(int fd, Line &&line)
{
    std::array<char, 8192> buffer;
    std::string partial;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        std::string_view rest(buffer.data(), std::size_t(got));
        for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
            if (partial.empty()) {
                line(rest.substr(0, newline));
            } else {
                partial.append(rest.substr(0, newline));
                line(std::string_view(partial));
                partial.clear();
            }
            rest.remove_prefix(newline + 1);
        }
        partial.append(rest);
    }
    if (!partial.empty())
        line(std::string_view(partial));
    return true;
}

std::string_view nextField(std::string_view &text)
{
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(begin);
    const std::size_t end = text.find(' ');
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return field;
}

std::uint64_t number(std::string_view text, int base)
{
    const std::string copy(text);
    return std::strtoull(copy.c_str(), nullptr, base);
}

// One entry of smaps as it is read: its header line, then "Name: value"
// lines.
struct Entry {
    Mapping mapping;
    bool readOnly = false;
    bool realFile = false;
    std::string path;
    std::uint64_t anonymousKb = 0;
    bool sawAnonymous = false;
    bool sawFlags = false;
    bool unusualFlags = false;
};

// Locked pages cannot be given back, nor device memory (I/O and raw page
// frame mappings), huge pages, or pages a userfaultfd handler serves.
bool hasUnusualFlag(std::string_view flags)
{
    for (std::string_view flag; !(flag = nextField(flags)).empty();)
        if (flag == "lo" || flag == "io" || flag == "pf" || flag == "ht" || flag == "um" || flag == "uw")
            return true;
    return false;
}

// The pages of a file that the program may have mapped where writes, its own
// or anyone's through copy on write, cannot have reached: readable, not
// writable, without anonymous pages, of a regular file still on disk.
class EligibleMappings {
public:
    bool read(std::vector<Mapping> &out)
    {
        Descriptor smaps("/proc/self/smaps");
        if (smaps.fd() < 0)
            return false;
        Entry entry;
        bool inEntry = false;
        const bool complete = forEachLine(smaps.fd(), [&](std::string_view line) {
            if (isHeader(line)) {
                if (inEntry)
                    finish(entry, out);
                entry = Entry{};
                inEntry = parseHeader(line, entry);
                return;
            }
            if (!inEntry)
                return;
            if (line.substr(0, 4) == "Rss:") {
                std::string_view rest = line.substr(4);
                entry.mapping.residentKb = number(nextField(rest), 10);
            } else if (line.substr(0, 10) == "Anonymous:") {
                std::string_view rest = line.substr(10);
                entry.anonymousKb = number(nextField(rest), 10);
                entry.sawAnonymous = true;
            } else if (line.substr(0, 8) == "VmFlags:") {
                entry.unusualFlags = hasUnusualFlag(line.substr(8));
                entry.sawFlags = true;
            }
        });
        if (inEntry)
            finish(entry, out);
        return complete;
    }

private:
    // Field lines start with a capitalised name and a colon; header lines
    // with the address range in lower-case hexadecimal.
    static bool isHeader(std::string_view line)
    {
        const std::size_t space = line.find(' ');
        const std::string_view first = line.substr(0, space);
        return !first.empty() && first.find('-') != std::string_view::npos &&
               first.find(':') == std::string_view::npos;
    }

    // start-end perms offset device inode [path]
    static bool parseHeader(std::string_view line, Entry &entry)
    {
        const std::string_view range = nextField(line);
        const std::string_view perms = nextField(line);
        const std::string_view offset = nextField(line);
        nextField(line); // device
        const std::string_view inode = nextField(line);
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos || perms.size() < 4 || inode.empty())
            return false;
        entry.mapping.start = std::uintptr_t(number(range.substr(0, dash), 16));
        entry.mapping.end = std::uintptr_t(number(range.substr(dash + 1), 16));
        entry.mapping.offset = number(offset, 16);
        entry.mapping.inode = number(inode, 10);
        entry.readOnly = perms[0] == 'r' && perms[1] != 'w';
        const std::size_t pathStart = line.find_first_not_of(' ');
        if (pathStart != std::string_view::npos)
            entry.path.assign(line.substr(pathStart));
        // Only files on disk: not [heap], [stack], [vdso] or [vvar], not
        // anonymous memory, nor a file deleted since it was mapped (memfd
        // and shared memory segments show as such too).
        constexpr std::string_view deleted = " (deleted)";
        entry.realFile =
            entry.path.size() > 1 && entry.path.front() == '/' &&
            !(entry.path.size() >= deleted.size() &&
              entry.path.compare(entry.path.size() - deleted.size(), deleted.size(), deleted) == 0);
        return true;
    }

    void finish(const Entry &entry, std::vector<Mapping> &out)
    {
        // A field missing from smaps is taken for the worst.
        if (!entry.readOnly || !entry.realFile || !entry.sawAnonymous || entry.anonymousKb != 0 ||
            !entry.sawFlags || entry.unusualFlags)
            return;
        if (entry.path != statedPath_) {
            struct stat info {};
            statedPath_ = entry.path;
            statedRegular_ = ::stat(entry.path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        // Device nodes have paths too.
        if (statedRegular_)
            out.push_back(entry.mapping);
    }

    // Libraries map a file several times in a row: one stat serves them all.
    std::string statedPath_;
    bool statedRegular_ = false;
};

// What pagemap says of a page: bit 63, in memory; bit 61, the file's own
// page (or shared memory), not an anonymous copy.
constexpr std::uint64_t pagePresent = std::uint64_t(1) << 63;
constexpr std::uint64_t pageOfFile = std::uint64_t(1) << 61;

// Calls page(index, entry) for every page of the mapping, in order.
template <typename Page> bool forEachPage(int pagemap, const Mapping &mapping, Page &&page)
{
    std::array<std::uint64_t, 512> entries;
    const std::size_t size = pageSize();
    const std::size_t pages = (mapping.end - mapping.start) / size;
    for (std::size_t first = 0; first < pages; first += entries.size()) {
        const std::size_t count = std::min(entries.size(), pages - first);
        const off_t at = off_t((mapping.start / size + first) * sizeof(std::uint64_t));
        const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(std::uint64_t), at);
        if (got != ssize_t(count * sizeof(std::uint64_t)))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            page(first + i, entries[i]);
    }
    return true;
}

} // namespace

void MappedFilePages::noteIdle()
{
    if (noted_)
        return;
    std::vector<Mapping> mappings;
    Descriptor pagemap("/proc/self/pagemap");
    if (pagemap.fd() < 0 || !EligibleMappings().read(mappings))
        return;
    for (const Mapping &mapping : mappings) {
        Noted noted{mapping.end, mapping.offset, mapping.inode, {}};
        if (mapping.residentKb > 0) {
            noted.resident.assign((mapping.end - mapping.start) / pageSize(), false);
            if (!forEachPage(pagemap.fd(), mapping, [&noted](std::size_t page, std::uint64_t entry) {
                    noted.resident[page] = (entry & pagePresent) != 0;
                }))
                return;
        }
        idle_.insert_or_assign(mapping.start, std::move(noted));
    }
    noted_ = true;
}

void MappedFilePages::releaseSinceIdle()
{
    if (!noted_)
        return;
    std::vector<Mapping> mappings;
    Descriptor pagemap("/proc/self/pagemap");
    if (pagemap.fd() < 0 || !EligibleMappings().read(mappings))
        return;
    const std::size_t size = pageSize();
    for (const Mapping &mapping : mappings) {
        if (mapping.residentKb == 0)
            continue;
        // The same file at the same place as when idle; a mapping made
        // since then held nothing the idle program used.
        const auto found = idle_.find(mapping.start);
        const Noted *noted = found != idle_.end() && found->second.inode == mapping.inode &&
                                     found->second.offset == mapping.offset
                                 ? &found->second
                                 : nullptr;
        std::size_t runStart = 0, runLength = 0;
        const auto giveBack = [&] {
            if (runLength > 0)
                ::madvise(reinterpret_cast<void *>(mapping.start + runStart * size), runLength * size,
                          MADV_DONTNEED);
            runLength = 0;
        };
        forEachPage(pagemap.fd(), mapping, [&](std::size_t page, std::uint64_t entry) {
            const bool wasIdle = noted && page < noted->resident.size() && noted->resident[page];
            if ((entry & pagePresent) && (entry & pageOfFile) && !wasIdle) {
                if (runLength == 0)
                    runStart = page;
                ++runLength;
            } else {
                giveBack();
            }
        });
        giveBack();
    }
}

} // namespace platform
