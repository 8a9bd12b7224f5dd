#ifndef KEST_SHARES_VOLUME_FACTS_H
#define KEST_SHARES_VOLUME_FACTS_H

// What the external-volume records ask of a disk and a mounted volume: can it
// be read, is it a backup disk, its sizes, its number.

#include <cstdint>
#include <string>

namespace kest::disks {

// True when the disk's size and its sector 0 can be read.
bool DiskIsReadable(const char *disk);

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
