#ifndef KEST_SHARES_SCOPED_HANDLES_H
#define KEST_SHARES_SCOPED_HANDLES_H

// A descriptor and a directory stream closed when they go out of scope.

#include <dirent.h>
#include <unistd.h>

namespace kest::shares {

struct ScopedFd {
    int fd = -1;
    ScopedFd() = default;
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;
    ~ScopedFd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

struct ScopedDir {
    DIR *dir = nullptr;
    ScopedDir() = default;
    ScopedDir(const ScopedDir &) = delete;
    ScopedDir &operator=(const ScopedDir &) = delete;
    ~ScopedDir()
    {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

}  // namespace kest::shares

#endif
