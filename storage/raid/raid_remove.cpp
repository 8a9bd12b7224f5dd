/*
 * Stops an array and wipes the superblocks carrying its uuid. The uuid is read first, while the
 * array still runs; without one there is nothing to match members by, so a successful stop is
 * enough.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "raid_members.h"

int KESTRaidRemove(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char uuid[RAID_UUID_SIZE] = "";
    bool found = KESTRaidUUIDGet(pInfo->szDevPath, uuid, sizeof uuid) == 1;
    if (KESTRaidStop(pInfo->szDevPath) != 0) {
        return -1;
    }
    if (!found) {
        return 0;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [Info] clean RAID superblock of %s", pInfo->szDevPath);
    // A superblock left behind brings the array back at the next boot.
    return kest::storage::CleanRaidSuperblocks(uuid) == 0 ? 0 : -1;
}
