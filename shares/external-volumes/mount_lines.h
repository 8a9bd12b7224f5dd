#ifndef KEST_SHARES_MOUNT_LINES_H
#define KEST_SHARES_MOUNT_LINES_H

// The kernel's mount table as the external-volume records read it.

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
// The same of the kernel's table: false (errno, QLIB_ERR_OPEN_FAILED) when it cannot be
// read.
bool ReadExtMountLines(std::vector<ExtMountLine> *lines);

// True when the device is the disk's: "/dev/" and the disk name, followed by
// digits (the partition number, *partNo) or nothing (*partNo -1). /dev/sdaa1
// is not sda's.
bool DeviceOfDisk(const std::string &device, const char *disk, int *partNo);

// The mount type as the user interface shows it ("fuseblk" is "ntfs").
std::string ShownFsType(const std::string &type);

}  // namespace kest::disks

#endif
