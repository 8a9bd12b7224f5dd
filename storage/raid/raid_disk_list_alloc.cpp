/*
 * Allocates and frees member nodes. A new node is zeroed, so its pNext is null and it already
 * forms a list of one.
 */
#include <cstdlib>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

RAID_DISK_INFO *KESTRaidDiskListAlloc(void)
{
    auto *disk = static_cast<RAID_DISK_INFO *>(calloc(1, sizeof(RAID_DISK_INFO)));
    if (disk == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return disk;
}

void KESTRaidDiskListFree(RAID_DISK_INFO *pList)
{
    while (pList != nullptr) {
        // The link must be read before the node that holds it is freed.
        RAID_DISK_INFO *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
