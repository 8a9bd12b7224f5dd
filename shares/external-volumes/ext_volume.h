#ifndef KEST_DISKS_EXT_VOLUME_H
#define KEST_DISKS_EXT_VOLUME_H

// What the USB and eSATA volume records and the partition report share: the
// mount table's lines of a disk, the share a disk's GUID maps to, and the
// sizes of a mounted volume.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kest::disks {

inline constexpr const char *kMountTable = "/proc/mounts";

// One line of the mount table, its fields unescaped.
struct ExtMountLine {
    std::string device;
    std::string mountPoint;
    std::string type;
    std::string options;
};

// The lines of exactly six fields (split at blanks and TABs), union-mount
// (aufs) layers left out, in table order.
std::vector<ExtMountLine> ParseExtMountLines(FILE *table);
// The same of the kernel's table: false (errno, 0x0900) when it cannot be
// read.
bool ReadExtMountLines(std::vector<ExtMountLine> *lines);

// True when the disk's size and its sector 0 can be read.
bool DiskIsReadable(const char *disk);

// True when the device is the disk's: "/dev/" and the disk name, followed by
// digits (the partition number, *partNo) or nothing (*partNo -1). /dev/sdaa1
// is not sda's.
bool DeviceOfDisk(const std::string &device, const char *disk, int *partNo);

// The mount type as the user interface shows it ("fuseblk" is "ntfs").
std::string ShownFsType(const std::string &type);

// The share right map's key of a disk's GUID and mount point: "GUID|N" with
// the text after the mount point's last "-", or "GUID|".
std::string ShareMapKey(const std::string &guid, const std::string &mountPoint);

// The share the right map keeps for the disk's GUID (from guidTable) and the
// mount point, into name and path (each of `size` bytes): true when there is
// one.
bool MappedShare(const char *guidTable, const char *disk, const std::string &mountPoint, char *name,
                 char *path, size_t size);

// True when "/dev/<disk>" is a USB backup disk, with its data partition's
// file-system id in *fsId (when the partition table passes).
bool IsBackupDisk(const char *disk, int *fsId);

// Total and used MiB of a mounted volume, each rounded up from bytes: false
// when statfs fails.
bool VolumeSizesMiB(const std::string &mountPoint, uint64_t *totalMiB, uint64_t *usedMiB);

// The decimal number right after `prefix` at the start of the mount point
// ("/volumeUSB3/..." and "/volumeUSB": 3), 0 when there is none.
int VolumeNumberAfter(const std::string &mountPoint, const char *prefix);

}  // namespace kest::disks

#endif
