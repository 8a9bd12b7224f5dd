/*
 * Finds a local account by uid in the live databases. The uid database gives the upper form of the
 * name, from which KESTUserDBGet builds the record on the same handle, while LockedUserDb holds
 * the databases.
 */
#include <cstring>
#include <string>

#include "account_lock.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserDBGetByUid(uid_t uid, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK(nullptr != ppUser, 0, -1);
    kest::shares::LockedUserDb live;
    KEST_USER_DB *db = live.Db();
    if (db == nullptr) {
        return -1;
    }
    std::string key = kest::shares::IdKey(static_cast<uint32_t>(uid));
    void *data = nullptr;
    size_t size = 0;
    int rc = -1;
    if (QLIBCBdbGet(db->pUid, key.data(), key.size(), &data, &size) != 0) {
        QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
    } else {
        // The stored value normally ends in a NUL; the bound by size keeps the scan inside the
        // value if it does not.
        std::string name(static_cast<const char *>(data),
                         strnlen(static_cast<const char *>(data), size));
        // Domain and LDAP accounts are the name service's to answer.
        if (KESTUserKindGet(name.c_str()) & KEST_USER_KIND_LOCAL) {
            rc = KESTUserDBGet(db, name.c_str(), ppUser);
        } else {
            QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
        }
    }
    QLIBCBdbFree(data);
    // Closed here and not left to the end of the scope, because a failed close turns the result
    // into -1.
    return live.Close() ? rc : -1;
}
