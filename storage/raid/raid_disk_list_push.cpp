/*
 * Puts a node at the head of a list. The node's old pNext is overwritten, so pDisk must not lead a
 * list of its own.
 */
#include "kest_raid.h"
#include "qlib_err.h"

int KESTRaidDiskListPush(RAID_DISK_INFO **ppList, RAID_DISK_INFO *pDisk)
{
    if (ppList == nullptr || pDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    pDisk->pNext = *ppList;
    *ppList = pDisk;
    return 0;
}
