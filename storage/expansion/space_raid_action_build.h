#ifndef KEST_STORAGE_SPACE_RAID_ACTION_BUILD_H
#define KEST_STORAGE_SPACE_RAID_ACTION_BUILD_H

// Building the RAID actions of a plan: the action, its member partitions,
// and how many a layer needs.

#include "kest_space_expand.h"

namespace kest::storage {

// A new action for the RAID (name and level) of the layer's size, or null.
SPACE_RAID_ACTION *RaidActionFor(int task, const RAID_INFO *pRaid, const SPACE_PARTITION *pNode);

// Adds partition partNo of the disk ("/dev/sdd" and 6: "/dev/sdd6") to the
// action's devices: true, or false.
bool RaidActionAddPartition(SPACE_RAID_ACTION *pAction, const char *szDisk, int partNo);

// Adds partition N of every disk of the node to the action's devices:
// true, or false.
bool RaidActionAddNodeDisks(SPACE_RAID_ACTION *pAction, const SPACE_PARTITION *pNode);

// The partitions of a plan layer's disks to be made into a RAID by the
// space's redundancy: 2 for 1, 4 for 2; -1 for another (logged).
int MinimalLayerDisks(int redundancy);

}  // namespace kest::storage

#endif
