#include <cstring>
#include <string>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_db_access.h"
#include "share_path_index.h"

namespace {

// The share's path is the text, or the text continues it with a "/".
bool Holds(const char *sharePath, const char *path)
{
    size_t length = strlen(sharePath);
    return strncmp(sharePath, path, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// Through every record, for a database whose records cannot all be read:
// what comes before the first unreadable one still answers.
int WalkFor(KEST_SHARE_DB *pDb, const char *path, KESTSHARE **ppShare)
{
    bool found = false;
    int rc = kest::shares::WalkShares(pDb, ppShare, [&](const KESTSHARE &candidate) {
        found = Holds(candidate.szPath, path);
        return !found;
    });
    if (rc == 0 && !found) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
    }
    return rc == 0 && found ? 0 : -1;
}

}  // namespace

int KESTShareDBGetByAttrStr(KEST_SHARE_DB *pDb, const char *szShareAttr, int attr,
                            KESTSHARE **ppShare)
{
    QLIB_ARG_CHECK(((void *)0) != pDb, 0, -1);
    QLIB_ARG_CHECK(((void *)0) != szShareAttr, 0, -1);
    QLIB_ARG_CHECK(NULL != ppShare, 0, -1);
    QLIB_ARG_CHECK(1 == attr, attr, -1);
    std::string key;
    int found = kest::shares::SharePathIndexFind(pDb, szShareAttr, key);
    if (found < 0) {
        return WalkFor(pDb, szShareAttr, ppShare);
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    void *value = nullptr;
    size_t size = 0;
    int rc = QLIBCBdbGet(pDb->pDb, key.data(), key.size(), &value, &size);
    if (rc == 0) {
        rc = KESTShareDBUnPack(value, size, ppShare);
    }
    QLIBCBdbFree(value);
    return rc;
}
