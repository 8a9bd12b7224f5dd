/*
 * Gets an array's UUID from the superblock of the first disk in its member list; no other member
 * is tried. It returns 1 with the text written, 0 when the array lookup answers 0, and -1 on
 * failure.
 */
#include <cstdio>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidUUIDGet(const char *szDevPath, char *szBuf, int cbBuf)
{
    if (szDevPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    RAID_INFO *info = nullptr;
    int rc = KESTRaidInfoGet(szDevPath, &info);
    if (rc < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID info [%s], ret = %d", szDevPath, rc);
        return -1;
    }
    if (rc == 0) {
        return 0;
    }
    int result = -1;
    if (info->pDiskList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_RAID_UUID_NOT_FOUND);
    } else {
        RAID_SUPERBLOCK sb{};
        const char *member = info->pDiskList->szDevPath;
        int found = KESTRaidSuperblockGet(member, &sb);
        if (found != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Disk [%s] in RAID [%s] has no RAID superblock, ret=%d", member,
                     szDevPath, found);
        } else {
            // A buffer too small for the UUID gets it cut short but still terminated.
            snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", sb.szUUID);
            result = 1;
        }
    }
    KESTRaidInfoFree(info);
    return result;
}
