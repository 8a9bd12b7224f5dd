/*
 * Derives the overall status of an array from the driver's array info and the member list. Members
 * are tallied by status, then the number of slots not in sync is held against the redundancy of
 * the level.
 */
#include <linux/raid/md_u.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "md_driver.h"

int KESTRaidDecideStatus(const struct mdu_array_info_s *pArrayInfo, const RAID_DISK_INFO *pList,
                         int *pStatus)
{
    if (pArrayInfo == nullptr || pStatus == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int members = 0;
    int inSync = 0;
    int crashed = 0;
    // A null list is allowed and leaves members at 0. Spares and rebuilding disks count as members
    // but not as in sync.
    for (const RAID_DISK_INFO *disk = pList; disk != nullptr; disk = disk->pNext) {
        members += 1;
        inSync += disk->status == RAID_DISK_NORMAL ? 1 : 0;
        crashed += disk->status == RAID_DISK_CRASHED ? 1 : 0;
    }
    int level = kest::storage::RaidLevelCode(pArrayInfo->level);
    if (level == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d unknown raid level: %d", pArrayInfo->level);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int missing = pArrayInfo->raid_disks - inSync;
    // A crashed member outweighs the slot count. Otherwise, with 4 raid disks and a parity count
    // of 1, 3 in sync is degraded and 2 is crashed.
    if (crashed > 0 || members == 0) {
        *pStatus = RAID_STATUS_CRASHED;
    } else if (missing <= 0) {
        *pStatus = RAID_STATUS_NORMAL;
    } else if (missing <= KESTRaidParityDiskCount(level, pArrayInfo->raid_disks)) {
        *pStatus = RAID_STATUS_DEGRADED;
    } else {
        *pStatus = RAID_STATUS_CRASHED;
    }
    return 0;
}
