#ifndef KEST_SHARES_SCOPED_DIR_H
#define KEST_SHARES_SCOPED_DIR_H

// A directory stream closed when it goes out of scope.

#include <dirent.h>

namespace kest::shares {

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
