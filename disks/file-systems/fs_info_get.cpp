/*
 * Looks up one mount point by handing FSInfoGetAll a list of one entry, so the result is 1 with a
 * record, 0 without one, or -1.
 */
#include <cstdlib>

#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

int FSInfoGet(const char *szMountPoint, FS_INFO **ppInfo)
{
    if (szMountPoint == nullptr || ppInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *ppInfo = nullptr;
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    if (list == nullptr || QLIBCSzListPush(&list, szMountPoint) < 0) {
        QLIBCSzListFree(list);
        return -1;
    }
    FS_INFO **slots = nullptr;
    int result = FSInfoGetAll(list, &slots);
    QLIBCSzListFree(list);
    if (slots == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d FSInfoGetAll(): rgpFSInfo is NULL");
        return result;
    }
    *ppInfo = slots[0];
    // Only the array goes; the record now belongs to the caller, who releases it with FSInfoFree.
    free(slots);
    return result;
}
