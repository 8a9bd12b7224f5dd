#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_view.h"

int KESTShareDBCursorGet(KEST_SHARE_DB *pDb, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppShare, 0, -1);
    // A walk starts on the file as it is; one under way keeps its pages.
    const int type = pDb->pDb != nullptr ? pDb->pDb->iCursorType : 0;
    if (type == QLIB_BDB_CURSOR_FIRST || type == QLIB_BDB_CURSOR_LAST) {
        kest::shares::ShareViewRefresh(pDb);
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    int rc = QLIBCBdbCursorGet(pDb->pDb, 1, &key, &cbKey, &value, &cbValue);
    if (rc == 0) {
        rc = KESTShareDBUnPack(value, cbValue, ppShare);
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    return rc;
}
