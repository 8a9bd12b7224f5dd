/*
 * Looks a key up without unpacking the record, answering 1 or 0 and never -1.
 */
#include <string>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_view.h"

int KESTShareDBCheckExists(KEST_SHARE_DB *pDb, const char *szUpperName, int cchName)
{
    if (pDb == nullptr || szUpperName == nullptr || cchName <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    kest::shares::ShareViewRefresh(pDb);
    // Taken as it comes, with no upper-casing: a lower-case name misses. The lookup adds the NUL
    // to the length.
    std::string key(szUpperName, static_cast<size_t>(cchName));
    void *value = nullptr;
    size_t size = 0;
    int rc = QLIBCBdbGet(pDb->pDb, key.c_str(), key.size() + 1, &value, &size);
    QLIBCBdbFree(value);
    if (rc != 0) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
        return 0;
    }
    return 1;
}
