#ifndef KEST_STORAGE_RAID_MEMBERS_H
#define KEST_STORAGE_RAID_MEMBERS_H

// Adding members to an array and wiping what old arrays left on them.

#include "kest_raid.h"

namespace kest::storage {

// The running array a member is to be added to, or null (logged "Can not add
// disk into it"). The caller frees it.
RAID_INFO *ArrayToGrow(const char *mdPath);

// Zeroes every superblock of the uuid on the "sd" partitions of
// /proc/partitions, stopping at the first that cannot be zeroed: 0, or -1
// when one could not be zeroed or the partitions could not be read.
int CleanRaidSuperblocks(const char *uuid);

}  // namespace kest::storage

#endif
