#ifndef KEST_DISKS_FS_KINDS_H
#define KEST_DISKS_FS_KINDS_H

// The file-system id numbering shared by the file-system functions: the
// names in id order and the statfs magics that map to an id.

#include <cstddef>
#include <cstring>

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

// ext4 has no magic of its own (it shares ext2's): only the mount type tells it.
inline int FSIdFromMagic(unsigned long magic)
{
    switch (magic & 0xFFFFFFFFul) {
    case 0x25521814:
        return 0;  // reiserfs
    case 0x4D44:
        return 1;  // MS-DOS
    case 0xEF53:   // ext2/3/4
    case 0x6969:   // NFS
    case 0x01021994:
        return 2;     // tmpfs
    case 0x5346544E:  // NTFS
    case 0x65735546:
        return 4;  // FUSE
    case 0xFF534D42:
        return 5;  // CIFS
    case 0x482B:
        return 6;  // HFS+
    case 0x9660:
        return 7;  // ISO 9660
    case 0x15013346:
        return 8;  // UDF
    default:
        return -1;
    }
}

}  // namespace kest::disks

#endif
