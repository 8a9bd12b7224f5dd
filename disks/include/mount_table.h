#ifndef KEST_DISKS_MOUNT_TABLE_H
#define KEST_DISKS_MOUNT_TABLE_H

// The kernel's mount table as the file-system functions read it: through the
// C library's reader, with the union-mount (aufs) layers left out.

#include <cstdio>
#include <cstring>
#include <mntent.h>

#include "owned_ptr.h"

namespace kest::disks {

class MountTable {
public:
    MountTable() : file_(setmntent("/proc/mounts", "r")) {}

    bool IsOpen() const { return file_ != nullptr; }

    // The next entry, or null at the end; valid until the next call.
    const mntent *Next()
    {
        while (mntent *entry = getmntent_r(file_.get(), &entry_, buffer_, sizeof buffer_)) {
            if (strcmp(entry->mnt_type, "aufs") != 0) {
                return entry;
            }
        }
        return nullptr;
    }

private:
    base::OwnedPtr<FILE, endmntent> file_;
    mntent entry_{};
    char buffer_[8192];
};

inline bool MountIsReadOnly(const mntent *entry)
{
    return strncmp(entry->mnt_opts, "ro", 2) == 0;
}

inline bool MountIsReadWrite(const mntent *entry)
{
    return strncmp(entry->mnt_opts, "rw", 2) == 0;
}

// True when path is dir itself or lies below it: the first dirLength
// characters match and the path ends or goes on with "/" right after them.
inline bool PathIsAtOrBelow(const char *path, const char *dir, size_t dirLength)
{
    return strncmp(path, dir, dirLength) == 0 &&
           (path[dirLength] == '\0' || path[dirLength] == '/');
}

}  // namespace kest::disks

#endif
