/*
 * Gives the number of disks' worth of space spent on redundancy: a RAID1 of 3 disks gives 2, a
 * RAID10 of 5 gives 2 by integer division, and an unknown level gives -1.
 */
#include "kest_raid.h"
#include "qlib_log.h"

int KESTRaidParityDiskCount(int level, int raidDisks)
{
    switch (level) {
    case RAID_LEVEL_RAID0:
    case RAID_LEVEL_LINEAR:
        return 0;
    case RAID_LEVEL_RAID1:
        return raidDisks - 1;
    case RAID_LEVEL_RAID5:
        return 1;
    case RAID_LEVEL_RAID6:
        return 2;
    case RAID_LEVEL_RAID10:
        return raidDisks / 2;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters: unknown raid level='%d'", level);
        return -1;
    }
}
