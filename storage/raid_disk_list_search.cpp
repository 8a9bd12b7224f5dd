/*
 * Finds the first list entry on the same disk as a given name. Both names are reduced by DiskOf,
 * so "/dev/sdb5" matches an entry "sdb1". The entry found still belongs to the caller's list.
 */
#include <cstring>

#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"

namespace {

// The disk a name lies on, without "/dev/": "sdb" for "sdb5" and "/dev/sdb5".
bool DiskOf(const char *name, char (&disk)[64])
{
    if (KESTDiskPartitionNumRemove(name, disk, sizeof disk) != 0) {
        return false;
    }
    if (strncmp(disk, "/dev/", 5) == 0) {
        // The ranges overlap, hence memmove; the extra byte carries the terminator.
        memmove(disk, disk + 5, strlen(disk + 5) + 1);
    }
    return true;
}

}  // namespace

int KESTRaidDiskListSearch(const RAID_DISK_INFO *pList, const char *szDisk,
                           const RAID_DISK_INFO **ppFound)
{
    if (szDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char wanted[64];
    if (!DiskOf(szDisk, wanted)) {
        return -1;
    }
    for (; pList != nullptr; pList = pList->pNext) {
        char disk[64];
        // An entry that cannot be reduced is passed over.
        if (DiskOf(pList->szDevPath, disk) && strcmp(disk, wanted) == 0) {
            if (ppFound != nullptr) {
                *ppFound = pList;
            }
            return 1;
        }
    }
    return 0;
}
