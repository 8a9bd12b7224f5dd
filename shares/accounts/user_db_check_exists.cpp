/*
 * Answers whether a user exists, choosing the source by the kind of the name. Local and LDAP names
 * are looked up in the name database of the handle, the others through USERGetRealUsername.
 */
#include <algorithm>
#include <vector>

#include "account_stored_name.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserDBCheckExists(KEST_USER_DB *pDb, const char *szUpperName, int cchName, char *szBuf,
                          int cbBuf)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, 0);
    QLIB_ARG_CHECK(nullptr != szUpperName, 0, 0);
    QLIB_ARG_CHECK(0 <= cchName, cchName, 0);
    QLIB_ARG_CHECK(nullptr != szBuf || 0 == cbBuf, cbBuf, 0);
    QLIB_ARG_CHECK(nullptr == szBuf || 0 < cbBuf, cbBuf, 0);
    if (KESTUserKindGet(szUpperName) & (KEST_USER_KIND_LOCAL | KEST_USER_KIND_LDAP)) {
        // Tested only in this branch, so a handle without a name database still serves the other
        // kinds.
        QLIB_ARG_CHECK(nullptr != pDb->pName, 0, 0);
        return kest::shares::StoredNameGet(pDb->pName, szUpperName, cchName, szBuf, cbBuf,
                                           QLIB_ERR_USER_NOT_FOUND);
    }
    if (szBuf != nullptr) {
        return USERGetRealUsername(szUpperName, szBuf, cbBuf) == 0 ? 1 : 0;
    }
    // Only whether it exists: the stored form goes to a buffer of our own.
    std::vector<char> own(std::max(493, 4 * cchName + 1));
    return USERGetRealUsername(szUpperName, own.data(), static_cast<int>(own.size())) == 0 ? 1 : 0;
}
