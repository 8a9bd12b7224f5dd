#ifndef KEST_DISKS_PROGRESS_FILE_PATH_H
#define KEST_DISKS_PROGRESS_FILE_PATH_H

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_trust.h"

namespace kest::disks {

constexpr size_t kProgressFilePathSize = 160;

// The progress file of a job on a device: prefix (KEST_*_PROGRESS_PREFIX)
// followed by the device path after "/dev/" with every "/" made a ".", at
// most 127 characters of it (/dev/vg1/volume_1 gives vg1.volume_1). Other
// paths lose their leading "/"s the same way.
inline void ProgressFilePath(const char *prefix, const char *devPath,
                             char (&path)[kProgressFilePathSize])
{
    const char *rest = devPath;
    if (strncmp(rest, "/dev/", 5) == 0) {
        rest += 5;
    } else {
        rest += strspn(rest, "/");
    }
    char name[128];
    size_t i = 0;
    for (; rest[i] != '\0' && i + 1 < sizeof name; ++i) {
        name[i] = rest[i] == '/' ? '.' : rest[i];
    }
    name[i] = '\0';
    snprintf(path, sizeof path, "%s%s", prefix, name);
}

// A progress file opened for reading. It lies in /tmp, where anyone may lay
// a file first: only root's own is read, never through a link nor waiting on
// a FIFO. Null with errno (ENOENT: missing, EPERM: not root's own).
inline FILE *OpenProgressFile(const char *file)
{
    int fd = kest::core::OpenSharedRead(file);
    FILE *in = fd < 0 ? nullptr : fdopen(fd, "r");
    if (in == nullptr && fd >= 0) {
        kest::base::ErrnoKeeper keep;
        close(fd);
    }
    return in;
}

// The percentage a resize2fs progress file holds (atof of its first 7
// characters), or a negative value when it holds none yet (logged) or
// cannot be opened as root's own.
float ReadProgressPercent(const char *file);

}  // namespace kest::disks

#endif
