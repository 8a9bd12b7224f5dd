/*
 * Decides whether a disk's partition carries the array's superblock by comparing uuids. A part
 * number below 1 is taken from the array's first member; if that gives none, szDisk is used as the
 * partition path itself. Returns 1 for a match, and 0 both for no match and for errors.
 */
#include <cstdio>
#include <cstring>

#include "kest_disk.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidIsDiskBelongTo(RAID_INFO *pInfo, int partNo, const char *szDisk)
{
    if (pInfo == nullptr || szDisk == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (partNo < 1 && pInfo->pDiskList != nullptr) {
        KEST_DISK_PATH position{};
        if (KESTDiskPathParse(pInfo->pDiskList->szDevPath, &position) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad disk path [%s]", pInfo->pDiskList->szDevPath);
            return 0;
        }
        partNo = position.partNo;
    }
    // This refreshes the uuid in the caller's record; the comparison at the end relies on it.
    if (KESTRaidUUIDGet(pInfo->szDevPath, pInfo->szUUID, sizeof pInfo->szUUID) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID uuid [%s]", pInfo->szDevPath);
        return 0;
    }
    char partition[32];
    if (partNo < 1) {
        if (strlen(szDisk) >= sizeof partition) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return 0;
        }
        snprintf(partition, sizeof partition, "%s", szDisk);
    } else if (KESTDiskDevicePartitionPathGet(szDisk, partNo, partition, sizeof partition) != 0) {
        return 0;
    }
    RAID_SUPERBLOCK sb{};
    if (KESTRaidSuperblockGet(partition, &sb) != 1) {
        return 0;
    }
    return strcmp(sb.szUUID, pInfo->szUUID) == 0 ? 1 : 0;
}
