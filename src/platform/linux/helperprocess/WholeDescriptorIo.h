#pragma once

// Reading and writing a file descriptor to the end, for the backend's small
// helper programs, which have nothing of Qt: a short write or an interrupted
// call does not lose bytes.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace platform {

inline bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Appends everything up to end of file to out.
inline bool readAll(int fd, std::string &out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace platform
