/*
 * Reads a local user's record from the user database under its upper-case name, opening the
 * database only after the name's kind and its conversion have passed.
 */
#include <string>

#include "account_lock.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTUserGetFromDB(const char *szUserName, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK(nullptr != szUserName, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppUser, 0, -1);
    // A name with a backslash or an '@' is not of the local kind and ends here, before the
    // database is opened.
    if (!(KESTUserKindGet(szUserName) & KEST_USER_KIND_LOCAL)) {
        return -1;
    }
    std::string upper;
    if (!kest::shares::UpperName(szUserName, upper)) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper failed, str=%s", szUserName);
        return -1;
    }
    kest::shares::LockedUserDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    int rc = KESTUserDBGet(live.Db(), upper.c_str(), ppUser);
    // A failed close turns even a successful read into -1.
    return live.Close() ? rc : -1;
}
