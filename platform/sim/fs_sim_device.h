#ifndef KEST_PLATFORM_FS_SIM_DEVICE_H
#define KEST_PLATFORM_FS_SIM_DEVICE_H

// The kernel side of the file-system simulation (plat_fs_sim.h), for the
// entry points of plat_xattr.h and plat_vendor_file.h. Each returns as the
// kernel form does, -1 (or null) with errno on failure.

#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

namespace kest::fssim::device {

// The vendor call on a new share folder, answered as SetShareDirCallAnswer
// set it and recorded.
int ShareDirCall(const char *path);

// "<path>/rsrc" where the simulation answers for it (a regular file on a
// volume marked HFS+, or a path that cannot have a fork): sets *simulated
// and answers; otherwise leaves the call to the real path.
int RsrcStat(const char *path, struct stat *st, bool *simulated);
FILE *RsrcOpen(const char *path, const char *mode, bool *simulated);

ssize_t Listxattr(const char *path, char *list, size_t size);
ssize_t Getxattr(const char *path, const char *name, void *value, size_t size);
int Setxattr(const char *path, const char *name, const void *value, size_t size, int flags);

}  // namespace kest::fssim::device

#endif
