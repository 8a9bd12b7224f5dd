/*
 * Checks the handle and its database, then has smb.conf written whole.
 */
#include "kest_share.h"
#include "qlib_err.h"
#include "share_conf_regenerate.h"

int KESTShareDBDump(KEST_SHARE_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pDb, 0, -1);
    return kest::shares::share::DumpAllRecords(pDb);
}
