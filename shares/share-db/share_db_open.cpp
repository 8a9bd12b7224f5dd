/*
 * Opens a share database into a new handle and swaps it for the caller's only on success. The live
 * path may go through one rebuild; any other path is opened directly.
 */
#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_db_access.h"

namespace {

using kest::shares::ShareDbSet;

// The live database is never created empty here: a missing one is rebuilt
// from smb.conf under a temporary name and moved into place.
int OpenLive(void **handle)
{
    const kest::shares::DbSet &set = ShareDbSet();
    int result = kest::shares::OpenSet(set, handle, set.liveBase);
    if (result == 1) {
        kest::shares::CloseSet(set, *handle);
        *handle = nullptr;
        // Its result is not looked at, since the second open decides. The old handle is closed
        // first.
        KESTShareDBRebuild();
        result = kest::shares::OpenSet(set, handle, set.liveBase);
        if (result == 1) {
            QLIB_LOG(LOG_ERR, "%s:%d share db is still not ready after rebuild");
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        }
    }
    // Opening can report 0 and still leave no database in the handle.
    if (result == 0 && static_cast<KEST_SHARE_DB *>(*handle)->pDb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);  // not even readable
        result = -1;
    }
    if (result != 0) {
        kest::shares::CloseSet(set, *handle);
        *handle = nullptr;
        return -1;
    }
    return 0;
}

}  // namespace

int KESTShareDBOpen(KEST_SHARE_DB **ppDb, const char *szPath)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szPath, 0, -1);
    void *fresh = nullptr;
    int result = strcmp(szPath, KEST_SHARE_DB_PATH) == 0
                     ? OpenLive(&fresh)
                     : kest::shares::OpenSetFile(ShareDbSet(), &fresh, szPath);
    if (result < 0) {
        return -1;
    }
    // On failure the caller's handle stays open and unchanged. On entry it must be null or a valid
    // handle, as it is closed here.
    kest::shares::CloseShareDb(*ppDb);
    *ppDb = static_cast<KEST_SHARE_DB *>(fresh);
    return result;
}
