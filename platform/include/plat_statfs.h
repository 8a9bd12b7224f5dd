#ifndef KEST_PLATFORM_PLAT_STATFS_H
#define KEST_PLATFORM_PLAT_STATFS_H

// statfs of the file system that holds a path. On the appliance it is the
// kernel's; elsewhere the kind of a volume marked by the file-system
// simulation (plat_fs_sim.h) replaces the magic. 0, or -1 with errno.

#include <sys/statfs.h>

#ifdef __cplusplus
extern "C" {
#endif

int PlatStatfs(const char *path, struct statfs *st);

#ifdef __cplusplus
}
#endif

#endif
