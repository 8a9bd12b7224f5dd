/*
 * Chooses the identifier of a space from its type and device layout. The text returned is a heap
 * copy that the caller frees, and null means that none was found.
 */
#include <cstring>

#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace {

char *LvUUID(const char *path)
{
    char uuid[256] = {};
    if (KESTLvmLvUUIDGet(path, uuid, sizeof uuid) != 0) {
        return nullptr;
    }
    // The buffer is local, so the text has to be copied to outlive this call.
    return strdup(uuid);
}

}  // namespace

char *KESTSpaceUUIDGet(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        if (pSpace->deviceType == SPACE_DEVICE_TYPE_SINGLE) {
            // A space on a single device is identified by its device path, not by a uuid.
            return strdup(pSpace->szDevPath);
        }
        // Equal device and pool paths mean no logical volume lies between the space and its RAID.
        // Hybrid spaces skip this test and ask for the logical volume's uuid.
        if (pSpace->deviceType != SPACE_DEVICE_TYPE_HYBRID &&
            strcmp(pSpace->szDevPath, pSpace->szPoolPath) == 0) {
            // A space on RAIDs of its own carries the first RAID's uuid.
            const RAID_LIST *raids = pSpace->pRaidList;
            if (raids == nullptr || raids->pInfo == nullptr) {
                return nullptr;
            }
            return strdup(raids->pInfo->szUUID);
        }
        return LvUUID(pSpace->szDevPath);
    case SPACE_TYPE_POOL:
        return pSpace->pVgInfo != nullptr ? strdup(pSpace->pVgInfo->szUUID) : nullptr;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown space type: [%s]/[%d]", pSpace->szDevPath,
                 pSpace->spaceType);
        return nullptr;
    }
}
