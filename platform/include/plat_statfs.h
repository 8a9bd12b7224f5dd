#ifndef KEST_PLATFORM_PLAT_STATFS_H
#define KEST_PLATFORM_PLAT_STATFS_H

// statfs of the file system that holds a path or a descriptor. On the
// appliance it is the kernel's; elsewhere the kind of a volume marked by the
// file-system simulation (plat_fs_sim.h) replaces the magic. 0, or -1 with
// errno.
//
// The magics (f_type) of the kinds this system tells apart, for every caller
// that reads one: <linux/magic.h> names most (MSDOS_SUPER_MAGIC,
// EXFAT_SUPER_MAGIC, EXT2_SUPER_MAGIC, NFS_SUPER_MAGIC, TMPFS_MAGIC,
// FUSE_SUPER_MAGIC, SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
// ISOFS_SUPER_MAGIC, UDF_SUPER_MAGIC); the ones it leaves out follow, named
// as their file systems name them.

#include <linux/magic.h>
#include <stdint.h>
#include <sys/statfs.h>

#ifndef NTFS_SB_MAGIC
#define NTFS_SB_MAGIC 0x5346544E
#endif
#ifndef HFSPLUS_SUPER_MAGIC
#define HFSPLUS_SUPER_MAGIC 0x482B
#endif
// The appliance kernel's own ReiserFS, not Linux's REISERFS_SUPER_MAGIC.
#define KEST_REISERFS_SUPER_MAGIC 0x25521814

#ifdef __cplusplus
extern "C" {
#endif

int PlatStatfs(const char *path, struct statfs *st);
int PlatFstatfs(int fd, struct statfs *st);

// The magic as the kernel's 32 bits, whatever the width and sign of f_type
// on this target.
static inline uint32_t PlatStatfsMagic(const struct statfs *st)
{
    return (uint32_t)st->f_type;
}

#ifdef __cplusplus
}
#endif

#endif
