#ifndef KEST_BASE_FULL_IO_H
#define KEST_BASE_FULL_IO_H

// Reading and writing a descriptor whole: EINTR retried, short transfers
// finished.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <unistd.h>

namespace kest::base {

// Every byte. False with errno (EIO for a write that wrote nothing).
inline bool WriteAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool WriteAll(int fd, std::string_view data)
{
    return WriteAll(fd, data.data(), data.size());
}

// Up to size bytes, stopping early only at the end: the count read, or -1
// with errno when reading failed before the first byte (a failure after it
// gives the count before it).
inline ssize_t ReadFull(int fd, void *data, size_t size)
{
    char *bytes = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 && done == 0 ? -1 : static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Everything up to the end, appended to *text (what came before a failure
// too). False with errno.
inline bool ReadAll(int fd, std::string *text)
{
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        text->append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace kest::base

#endif
