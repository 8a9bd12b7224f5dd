/*
 * Makes a deep copy of an array record: the flat fields are copied in one go, then each disk node
 * is cloned, so both records can be freed independently. A null source gives null without setting
 * an error.
 */
#include <cstdlib>
#include <cstring>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

RAID_INFO *KESTRaidInfoDup(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return nullptr;
    }
    auto *copy = static_cast<RAID_INFO *>(malloc(sizeof(RAID_INFO)));
    if (copy == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(copy, pInfo, sizeof(RAID_INFO));
    // Drop the source's list first; otherwise freeing the copy after a failed allocation would
    // free the source's disks.
    copy->pDiskList = nullptr;
    for (const RAID_DISK_INFO *disk = pInfo->pDiskList; disk != nullptr; disk = disk->pNext) {
        auto *member = static_cast<RAID_DISK_INFO *>(malloc(sizeof(RAID_DISK_INFO)));
        if (member == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to alloc, errno=%m");
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            KESTRaidInfoFree(copy);
            return nullptr;
        }
        memcpy(member, disk, sizeof(RAID_DISK_INFO));
        member->pNext = nullptr;
        KESTRaidDiskListPush(&copy->pDiskList, member);
    }
    return copy;
}
