#ifndef KEST_DISKS_FS_KINDS_H
#define KEST_DISKS_FS_KINDS_H

// The file-system id numbering shared by the file-system functions: the
// names in id order and the statfs magics that map to an id.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kest_fs.h"
#include "plat_statfs.h"

namespace kest::disks {

constexpr size_t kFSNameSlot = 10;
constexpr int kFSKinds = 9;
inline constexpr char kFSNames[kFSKinds][kFSNameSlot] = {
    "reiserfs", "vfat", "ext3", "ext4", "ntfs", "cifs", "hfsplus", "iso9660", "udf",
};

// The id whose name is exactly `name`, or -1.
inline int FSIdOfName(const char *name)
{
    for (int id = 0; id < kFSKinds; ++id) {
        if (strcmp(name, kFSNames[id]) == 0) {
            return id;
        }
    }
    return -1;
}

// The id of a statfs magic (plat_statfs.h), or -1. ext4 has no magic of its
// own (it shares ext2's): only the mount type tells it.
inline int FSIdFromMagic(uint32_t magic)
{
    switch (magic) {
    case KEST_REISERFS_SUPER_MAGIC:
        return KEST_FS_REISERFS;
    case MSDOS_SUPER_MAGIC:
        return KEST_FS_VFAT;
    case EXT2_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return KEST_FS_EXT3;
    case NTFS_SB_MAGIC:
    case FUSE_SUPER_MAGIC:
        return KEST_FS_NTFS;
    case CIFS_SUPER_MAGIC:
        return KEST_FS_CIFS;
    case HFSPLUS_SUPER_MAGIC:
        return KEST_FS_HFSPLUS;
    case ISOFS_SUPER_MAGIC:
        return KEST_FS_ISO9660;
    case UDF_SUPER_MAGIC:
        return KEST_FS_UDF;
    default:
        return KEST_FS_UNKNOWN;
    }
}

}  // namespace kest::disks

#endif
