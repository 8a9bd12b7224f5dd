/*
 * Collects the whole disks a space stands on into the caller's list, each disk once. A
 * single-device space gives the disk of its own path, any other the disks of all members of its
 * RAID lists. On a failure the disks added so far stay in the list.
 */
#include "kest_disk.h"
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The disk of a member or partition path, once in the list: true, or false
// when it cannot be added.
bool AddDiskOf(const char *path, PQLIBSZLIST *ppDisks)
{
    char disk[32];
    if (KESTDiskPartitionNumRemove(path, disk, sizeof disk) != 0) {
        return false;
    }
    // Members /dev/sda5 and /dev/sda6 share a disk: the second finds it listed, which counts as
    // success.
    return QLIBCSzListFind(*ppDisks, disk) >= 0 || QLIBCSzListPush(ppDisks, disk) >= 0;
}

}  // namespace

int KESTSpaceDiskEnum(const SPACE_INFO *pSpace, PQLIBSZLIST *ppDisks)
{
    if (pSpace == nullptr || ppDisks == nullptr || *ppDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    QLIBCSzListSetSortMode(*ppDisks, QLIB_SZLIST_SORTED);
    if (pSpace->deviceType == SPACE_DEVICE_TYPE_SINGLE) {
        if (!AddDiskOf(pSpace->szDevPath, ppDisks)) {
            return -1;
        }
        // The count covers the whole list, with what the caller had in it before.
        return QLIBCSzListCount(*ppDisks);
    }
    for (const RAID_LIST *node = pSpace->pRaidList; node != nullptr; node = node->pNext) {
        for (const RAID_DISK_INFO *member = node->pInfo != nullptr ? node->pInfo->pDiskList
                                                                   : nullptr;
             member != nullptr; member = member->pNext) {
            if (!AddDiskOf(member->szDevPath, ppDisks)) {
                return -1;
            }
        }
    }
    return QLIBCSzListCount(*ppDisks);
}
