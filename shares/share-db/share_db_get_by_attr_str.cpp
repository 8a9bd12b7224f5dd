#include <cstring>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"

namespace {

// The share's path is the text, or the text continues it with a "/".
bool Holds(const char *sharePath, const char *path)
{
    size_t length = strlen(sharePath);
    return strncmp(sharePath, path, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

}  // namespace

int KESTShareDBGetByAttrStr(KEST_SHARE_DB *pDb, const char *szShareAttr, int attr,
                            KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(((void *)0) != pDb, 0, -1);
    QLIB_ARG_CHECK(((void *)0) != szShareAttr, 0, -1);
    QLIB_ARG_CHECK(NULL != ppShare, 0, -1);
    QLIB_ARG_CHECK(1 == attr, attr, -1);
    bool found = false;
    int rc = kest::shares::WalkShares(pDb, ppShare, [&](const KESTSHARE &candidate) {
        found = Holds(candidate.szPath, szShareAttr);
        return !found;
    });
    if (rc == 0 && !found) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
    }
    return rc == 0 && found ? 0 : -1;
}
