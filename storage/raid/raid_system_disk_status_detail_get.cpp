/*
 * Looks one disk up in the member lists of both system arrays and hands back its status in each.
 * The name is first cut down to its whole disk, then StatusIn searches md0 and md1 in turn. The
 * result is 1 when either array holds the disk, 0 when neither does and -1 on failure.
 */
#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The member status of the disk in one array's member list; 32 when absent.
int StatusIn(const RAID_INFO *array, const char *disk, int *status)
{
    const RAID_DISK_INFO *member = nullptr;
    int found = KESTRaidDiskListSearch(array->pDiskList, disk, &member);
    if (found < 0) {
        return -1;
    }
    *status = found == 1 ? member->status : RAID_DISK_NOT_MEMBER;
    return 0;
}

}  // namespace

int KESTRaidSystemDiskStatusDetailGet(const RAID_SYSTEM_INFO *pSystem, const char *szDisk,
                                      int *pMd0Status, int *pMd1Status)
{
    if (pSystem == nullptr || pSystem->pMd0 == nullptr || pSystem->pMd1 == nullptr ||
        szDisk == nullptr || pMd0Status == nullptr || pMd1Status == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char disk[128];
    if (KESTDiskPartitionNumRemove(szDisk, disk, sizeof disk) != 0) {
        return -1;
    }
    if (StatusIn(pSystem->pMd0, disk, pMd0Status) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to check root RAID");
        return -1;
    }
    // By now *pMd0Status is written, so a failure here returns -1 with that output already
    // changed.
    if (StatusIn(pSystem->pMd1, disk, pMd1Status) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to check swap RAID");
        return -1;
    }
    return *pMd0Status != RAID_DISK_NOT_MEMBER || *pMd1Status != RAID_DISK_NOT_MEMBER ? 1 : 0;
}
