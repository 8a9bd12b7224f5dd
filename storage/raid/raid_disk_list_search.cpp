/*
 * Finds the first member that lies on the same disk as a given name. Both sides are reduced to the
 * bare disk, so "sdb" finds a member "/dev/sdb5".
 */
#include <cstring>

#include "kest_raid.h"
#include "qlib_err.h"
#include "md_names.h"

int KESTRaidDiskListSearch(const RAID_DISK_INFO *pList, const char *szDisk,
                           const RAID_DISK_INFO **ppFound)
{
    if (szDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char wanted[64];
    if (!kest::storage::BareDiskOf(szDisk, wanted)) {
        return -1;
    }
    for (; pList != nullptr; pList = pList->pNext) {
        char disk[64];
        // Members whose path cannot be reduced are skipped.
        if (kest::storage::BareDiskOf(pList->szDevPath, disk) && strcmp(disk, wanted) == 0) {
            // The result points into the caller's list and lasts as long as that node; without a
            // match *ppFound is not written.
            if (ppFound != nullptr) {
                *ppFound = pList;
            }
            return 1;
        }
    }
    return 0;
}
