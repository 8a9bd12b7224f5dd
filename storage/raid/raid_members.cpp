/*
 * Fetches the record of a running array; a stopped array and a failed read both give null.
 */
#include "raid_members.h"

#include "qlib_log.h"

namespace kest::storage {

RAID_INFO *ArrayToGrow(const char *mdPath)
{
    RAID_INFO *info = nullptr;
    if (KESTRaidInfoGet(mdPath, &info) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID '%s' info. Can not add disk into it. ", mdPath);
        return nullptr;
    }
    return info;
}

}  // namespace kest::storage
