/*
 * Removes one share under its upper-cased key, so the case of the given name is irrelevant.
 */
#include <string>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"
#include "share_db_view.h"

int KESTShareDBDelete(KEST_SHARE_DB *pDb, const char *szName)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    std::string key;
    if (kest::shares::ShareKey(szName, key) != 0) {
        return -1;
    }
    // Nothing is noted or deleted unless the change could begin.
    if (kest::shares::ShareViewBeginChange(pDb) != 0) {
        return -1;
    }
    kest::shares::ShareViewNoteChange(pDb, key);
    return QLIBCBdbDelete(pDb->pDb, key.c_str(), key.size() + 1);
}
