/*
 * Collects the names of the shares a caller's filter accepts, walking the database in key order
 * between the optional start and finish hooks. Returns how many were appended, or -1.
 */
#include <cerrno>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_db_access.h"

int KESTShareDBEnum(KEST_SHARE_DB *pDb, PQLIBSZLIST *ppList, const KEST_SHARE_DB_ENUM_OPS *pOps,
                    void *pStartArg, void *pFilterArg)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppList, 0, -1);
    QLIB_ARG_CHECK(nullptr != pOps, 0, -1);
    QLIB_ARG_CHECK(nullptr != pOps->filter, 0, -1);
    QLIB_ARG_CHECK((nullptr == pOps->start) == (nullptr == pOps->finish), 0, -1);
    int appended = 0;
    int rc = 0;
    if (pOps->start != nullptr && pOps->start(pOps, pStartArg) != 0) {
        rc = -1;
    }
    KESTSHARE *share = nullptr;
    if (rc == 0) {
        rc = kest::shares::WalkShares(pDb, &share, [&](const KESTSHARE &found) {
            // Zero accepts a share; anything else skips it and goes on.
            if (pOps->filter(pOps, &found, pFilterArg) != 0) {
                return true;
            }
            if (QLIBCSzListPush(ppList, found.szName) < 0) {
                QLIB_LOG(LOG_WARNING, "%s:%d QLIBCSzListPush error. errno=%d/%m", errno);
                // Stopping early still makes the walk return 0, so -1 here carries the failure to
                // the final return.
                appended = -1;
                return false;
            }
            ++appended;
            return true;
        });
    }
    KESTShareFree(share);
    // Runs even when start or the walk failed.
    if (pOps->finish != nullptr) {
        pOps->finish(pOps);
    }
    return rc != 0 || appended < 0 ? -1 : appended;
}
