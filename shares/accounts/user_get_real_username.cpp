/*
 * Turns a name typed in whatever case into its stored spelling, written to the caller's buffer.
 * The kind of the name picks the source: local and LDAP names are looked up by their upper form in
 * the user database, domain names as given in a separate SQLite file. A name that is not found
 * gives -1 and an empty string.
 */
#include <cstring>
#include <sqlite3.h>
#include <string>

#include "account_lock.h"
#include "account_lookups.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr char kDomainUsers[] = "/usr/kest/etc/private/.db.domain_user";

int LocalName(const std::string &upper, char *szBuf, int cbBuf)
{
    kest::shares::LockedUserDb live;
    if (live.Db() == nullptr) {
        return -1;
    }
    int found = KESTUserDBCheckExists(live.Db(), upper.c_str(), static_cast<int>(upper.size()),
                                      szBuf, cbBuf);
    if (found != 1) {
        szBuf[0] = '\0';
    }
    // The close comes first in the condition so that it runs for a name not found too; success
    // needs both.
    return live.Close() && found == 1 ? 0 : -1;
}

// A lookup only reads: the domain code creates the database.
int DomainName(const char *szName, char *szBuf, int cbBuf)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(kDomainUsers, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails: it carries the message and must
        // still be closed. It is null only when no memory was left for it.
        QLIB_LOG(LOG_ERR, "%s:%d Can't open database: %s",
                 db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return -1;
    }
    int found = kest::shares::services::WINIDbCheckDomainUserExist(db, szName, szBuf, cbBuf);
    sqlite3_close(db);
    if (found != 1) {
        szBuf[0] = '\0';
        return -1;
    }
    return 0;
}

}  // namespace

int USERGetRealUsername(const char *szName, char *szBuf, int cbBuf)
{
    if (szName == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d USERGetRealUsername Input NULL");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    std::string upper;
    if (!kest::shares::UpperName(szName, upper)) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    // "bob" and "bob@corp" go to the user database, "CORP\bob" to the domain file.
    if (KESTUserKindGet(szName) & (KEST_USER_KIND_LOCAL | KEST_USER_KIND_LDAP)) {
        return LocalName(upper, szBuf, cbBuf);
    }
    return DomainName(szName, szBuf, cbBuf);
}
