/*
 * Looks for a RAID's superblock on its members in list order and stops at the first that has one.
 */
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceRaidBlockGet(const RAID_INFO *pRaid, KEST_BLOCK *pBlock)
{
    if (pRaid == nullptr || pBlock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Every member carries the same block; one that cannot be read is passed.
    for (const RAID_DISK_INFO *disk = pRaid->pDiskList; disk != nullptr; disk = disk->pNext) {
        int read = KESTSpaceDiskBlockGet(disk->szDevPath, pBlock);
        // A member without a block (0) is passed silently; the final 0 also covers members that
        // all failed to read.
        if (read == 1) {
            return 1;
        }
        if (read < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get KEST-block of '%s'", disk->szDevPath);
        }
    }
    return 0;
}
