/*
 * Folds a disk's statuses in md0 and md1 into a single one: not a member, normal or failed. md0 is
 * judged first, and md1 counts only when the disk is usable there.
 */
#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

bool Usable(int status)
{
    return status != RAID_DISK_NOT_MEMBER && status != RAID_DISK_FAILED &&
           status != RAID_DISK_CRASHED;
}

}  // namespace

int KESTRaidSystemDiskStatusGet(const RAID_SYSTEM_INFO *pSystem, const char *szDisk, int *pStatus)
{
    if (pStatus == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int md0 = RAID_DISK_NOT_MEMBER;
    int md1 = RAID_DISK_NOT_MEMBER;
    int member = KESTRaidSystemDiskStatusDetailGet(pSystem, szDisk, &md0, &md1);
    if (member < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get system disk detail status");
        return -1;
    }
    if (member == 0) {
        *pStatus = RAID_DISK_NOT_MEMBER;
        return 0;
    }
    // A disk held by md1 alone also ends here, because "not a member" is not usable.
    if (!Usable(md0)) {
        *pStatus = RAID_DISK_FAILED;
        return 1;
    }
    // With swap, md1 must be usable; without it, md1 must not list the disk.
    int swap = KESTDiskIsAssignedToSwap(szDisk);
    if (swap >= 1) {
        *pStatus = Usable(md1) ? RAID_DISK_NORMAL : RAID_DISK_FAILED;
    } else if (swap == 0) {
        *pStatus = md1 == RAID_DISK_NOT_MEMBER ? RAID_DISK_NORMAL : RAID_DISK_FAILED;
    } else {
        *pStatus = RAID_DISK_FAILED;
    }
    return 1;
}
