/*
 * Looks up a file system's id; an unlisted name is logged and its negative id returned, while null
 * gives KEST_FS_UNKNOWN.
 */
#include "fs_kinds.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTGetFSIdByName(const char *szName)
{
    if (szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return KEST_FS_UNKNOWN;
    }
    int id = kest::disks::FSIdOfName(szName);
    if (id < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %s is not valid file system name.", szName);
    }
    return id;
}
