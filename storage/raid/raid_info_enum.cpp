/*
 * Builds a list with a record for each running md array. KESTRaidPathEnum supplies the device
 * paths, KESTRaidInfoGet reads each one, and KESTRaidListPush takes over the record. Arrays may
 * vanish between these steps, so that case is skipped, while other failures discard the whole
 * list.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// A read that fails because the array is gone or stopped leaves it out of
// the enumeration.
bool ArrayGone(int code)
{
    return code == QLIB_ERR_INVALID_PATH || code == QLIB_ERR_OPEN_FAILED ||
           code == QLIB_ERR_NO_SUCH_ENTRY;
}

}  // namespace

int KESTRaidInfoEnum(RAID_LIST **ppList)
{
    if (ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST paths = QLIBCSzListAlloc(1024);
    if (paths == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=0x%X.\n", QLIBCErrGet());
        return -1;
    }
    if (KESTRaidPathEnum(&paths) != 0) {
        QLIBCSzListFree(paths);
        return -1;
    }
    RAID_LIST *list = nullptr;
    int count = 0;
    for (int i = 0; i < QLIBCSzListCount(paths); ++i) {
        const char *path = QLIBCSzListItem(paths, i);
        RAID_INFO *info = nullptr;
        int rc = KESTRaidInfoGet(path, &info);
        // KESTRaidInfoGet returns 0 only when its first md call finds the array stopped; a stop
        // noticed by a later call arrives here as -1 with the error code.
        if (rc < 0 && ArrayGone(QLIBCErrGet())) {
            QLIB_LOG(LOG_DEBUG, "%s:%d RAID not exist %s", path);
            continue;
        }
        if (rc < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID information %s, errno=0X%X", path,
                     QLIBCErrGet());
            KESTRaidListFree(list);
            QLIBCSzListFree(paths);
            return -1;
        }
        if (rc == 0) {
            // Stopped between the two looks: nothing to list.
            continue;
        }
        if (KESTRaidListPush(&list, info) != 0) {
            // A failed push has not taken the record, so it is freed apart from the list.
            KESTRaidInfoFree(info);
            KESTRaidListFree(list);
            QLIBCSzListFree(paths);
            return -1;
        }
        count += 1;
    }
    QLIBCSzListFree(paths);
    *ppList = list;
    return count;
}
