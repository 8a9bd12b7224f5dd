/*
 * Reassembles an array from a RAID_INFO by collecting its member paths into a temporary list for
 * KESTRaidAssemble.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidAssembleByInfo(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST members = QLIBCSzListAlloc(256);
    bool listed = members != nullptr;
    for (const RAID_DISK_INFO *disk = pInfo->pDiskList; listed && disk != nullptr;
         disk = disk->pNext) {
        // The list goes in by address because a push may replace the pointer. The first failed
        // push ends the loop through listed.
        listed = QLIBCSzListPush(&members, disk->szDevPath) >= 0;
    }
    if (!listed) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate, errno=0x%X", QLIBCErrGet());
        QLIBCSzListFree(members);
        return -1;
    }
    RAID_ASSEMBLE_SPEC wanted{pInfo->szDevPath, pInfo->szUUID, 0, members};
    // A failure here is logged but not returned. An info without disks ends this way too, as
    // KESTRaidAssemble rejects an empty list.
    if (KESTRaidAssemble(&wanted) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to assemble %s", pInfo->szDevPath);
    }
    QLIBCSzListFree(members);
    return 0;
}
