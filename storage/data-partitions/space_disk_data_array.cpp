/*
 * Looks through the running arrays for members on given disks, so that a caller can leave such
 * disks alone; an unreadable array list is an error, not a no.
 */
#include "space_disk_data_array.h"

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int kest::storage::DiskInDataArray(const char *disk)
{
    RAID_LIST *arrays = nullptr;
    if (KESTRaidInfoEnum(&arrays) < 0) {
        return -1;
    }
    int member = 0;
    // Ends at the first match, and the list is freed whether or not one was found.
    for (const RAID_LIST *node = arrays; node != nullptr && member == 0; node = node->pNext) {
        if (node->pInfo != nullptr && node->pInfo->mdNum > 1 &&
            KESTRaidDiskListSearch(node->pInfo->pDiskList, disk, nullptr) == 1) {
            member = 1;
        }
    }
    KESTRaidListFree(arrays);
    return member;
}

bool kest::storage::NoDiskInDataArray(const QLIBSZLIST *disks)
{
    for (int i = 0; i < QLIBCSzListCount(disks); ++i) {
        const char *disk = QLIBCSzListItem(disks, i);
        const int used = DiskInDataArray(disk);
        // A disk that cannot be judged refuses the whole list, as a member does; an empty list
        // passes.
        if (used < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to read the running arrays for %s, errno=0x%X", disk,
                     QLIBCErrGet());
            return false;
        }
        if (used > 0) {
            QLIB_LOG(LOG_ERR, "%s:%d %s holds a member of a running data array: not prepared",
                     disk);
            QLIB_ERR_SET(QLIB_ERR_ACTION_NOT_ALLOWED);
            return false;
        }
    }
    return true;
}
