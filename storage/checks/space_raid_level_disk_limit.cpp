/*
 * Gives the least and greatest number of disks for an array of a level; an unknown level gets 0
 * and no maximum, and the member size is left as the caller set it.
 */
#include "kest_space_check.h"

void KESTSpaceRaidLevelDiskLimit(int level, SPACE_DISK_LIMIT *pLimit)
{
    if (pLimit == nullptr) {
        return;
    }
    int minimum = 0;
    int maximum = SPACE_DISK_NO_LIMIT;
    switch (level) {
    case RAID_LEVEL_RAID0:
    case RAID_LEVEL_LINEAR:
        minimum = 2;
        break;
    case RAID_LEVEL_RAID1:
        minimum = 1;
        maximum = 4;
        break;
    case RAID_LEVEL_RAID5:
        minimum = 3;
        break;
    case RAID_LEVEL_RAID6:
    case RAID_LEVEL_RAID10:
        minimum = 4;
        break;
    default:
        break;
    }
    pLimit->minDisks = minimum;
    pLimit->maxDisks = maximum;
}
