#ifndef KEST_PLATFORM_PLAT_XATTR_H
#define KEST_PLATFORM_PLAT_XATTR_H

// Native extended attributes of a path (following a final symbolic link) and
// the resource fork of a file on an HFS+ volume, reached through the path
// "<file>/rsrc". Each call returns as its kernel form does, -1 with errno on
// failure.
//
// On the appliance, names pass to the kernel unchanged. Elsewhere, on a
// volume marked HFS+ (plat_fs_sim.h), a name without a Linux namespace
// ("com.apple.FinderInfo") is kept as "user." and the name, and every
// "user." attribute is listed back without that prefix; on every volume the
// simulations' own attributes are not listed. The resource fork of a
// file on a volume marked HFS+ (plat_fs_sim.h) is kept in a store keyed by
// the file's device, inode and birth time (so it follows a rename, not a
// copy, and dies with the file); like the real path it needs the file's
// owner-execute bit (EACCES without), reads as empty when the file has no
// fork and is ENOTDIR below anything but a regular file or a folder.

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

ssize_t PlatListxattr(const char *path, char *list, size_t size);
ssize_t PlatGetxattr(const char *path, const char *name, void *value, size_t size);
int PlatSetxattr(const char *path, const char *name, const void *value, size_t size, int flags);

// stat and fopen of "<path>/rsrc".
int PlatRsrcStat(const char *path, struct stat *st);
FILE *PlatRsrcOpen(const char *path, const char *mode);

#ifdef __cplusplus
}
#endif

#endif
