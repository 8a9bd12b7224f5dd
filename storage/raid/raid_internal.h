#ifndef KEST_STORAGE_RAID_INTERNAL_H
#define KEST_STORAGE_RAID_INTERNAL_H

// What the md readers share.

#include <cstddef>

#include "kest_raid.h"

namespace kest::storage {

// The level code of a kernel level (0, 1, 5, 6, 10, -1), or 0 when it has none.
int RaidLevelCode(int kernelLevel);

// The N of a "/dev/md%d" path (read as sscanf reads it): true, or false.
bool MdNumberOf(const char *path, int *number);

// The disk a disk or partition name lies on, without "/dev/": "sdb" for
// "sdb5" and "/dev/sdb5", so callers may name disks either way. False when
// the name does not fit.
bool BareDiskOf(const char *name, char (&disk)[64]);

// The error state of an md call that failed with errno `error`: 0x0600 for
// ENODEV (the array is not running), else the failure is logged with the
// call's words and 0x8000 set. Returns -1.
int MdCallFailed(int error, const char *what, const char *file, int line);

// The block major of partitionable md devices in /proc/devices, or -1; read
// once per process.
int MdpMajor();

// The running array a member is to be added to, or null (logged "Can not add
// disk into it"). The caller frees it.
RAID_INFO *ArrayToGrow(const char *mdPath);

// Zeroes every superblock of the uuid on the "sd" partitions of
// /proc/partitions, stopping at the first that cannot be zeroed: 0, or -1
// when one could not be zeroed or the partitions could not be read.
int CleanRaidSuperblocks(const char *uuid);

}  // namespace kest::storage

#endif
