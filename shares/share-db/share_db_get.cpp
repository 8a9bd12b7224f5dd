/*
 * Fetches one share by name: the name becomes a key, the view is refreshed, and the stored value
 * is unpacked into the caller's record.
 */
#include <string>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"
#include "share_db_view.h"

int KESTShareDBGet(KEST_SHARE_DB *pDb, const char *szName, KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppShare, 0, -1);
    std::string key;
    if (kest::shares::ShareKey(szName, key) != 0) {
        return -1;
    }
    kest::shares::ShareViewRefresh(pDb);
    void *value = nullptr;
    size_t size = 0;
    if (QLIBCBdbGet(pDb->pDb, key.c_str(), key.size() + 1, &value, &size) != 0) {
        // Only a missing key is turned into the share error; other read failures keep their own
        // code.
        if (QLIBCErrGet() == QLIB_ERR_NOT_FOUND) {
            QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
        }
        QLIBCBdbFree(value);
        return -1;
    }
    int rc = KESTShareDBUnPack(value, size, ppShare);
    // The raw value is freed whether or not unpacking worked.
    QLIBCBdbFree(value);
    return rc;
}
