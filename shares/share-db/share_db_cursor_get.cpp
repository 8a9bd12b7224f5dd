#include "kest_share.h"
#include "qlib_err.h"

int KESTShareDBCursorGet(KEST_SHARE_DB *pDb, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppShare, 0, -1);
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
