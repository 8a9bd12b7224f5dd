#ifndef KEST_SERVICES_WINI_DOMAIN_LIST_H
#define KEST_SERVICES_WINI_DOMAIN_LIST_H

// The domain's users and groups, fetched in the background into one list
// file per domain and kind under /usr/kest/etc/private/ and built into an
// SQLite database per kind (one table per domain) that the account code asks
// case-insensitively. One fetch per kind runs at a time: its process group's
// leader is recorded in the kind's pid file.

#include <sqlite3.h>

#include "qlib_bdb.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

#define WINI_DOMAIN_USER 0
#define WINI_DOMAIN_GROUP 1

#define WINI_DOMAIN_USER_DB "/usr/kest/etc/private/.db.domain_user"
#define WINI_DOMAIN_GROUP_DB "/usr/kest/etc/private/.db.domain_group"

QLIB_BEGIN_DECLS

// Starts a fetch of every domain's users (groups) when forced or when the
// last is over 300 seconds old. 0, or -1 when it could not be started.
int WINIDomainUserListRefresh(int force);
int WINIDomainGroupListRefresh(int force);
// 1 when the path is missing or its modification time is not within the
// last 300 seconds, else 0.
int WINIIsListStale(const char *szPath);
// Detaches the fetch of one domain's (szDomain) or every domain's (null)
// names of the kind. 0 when started or one runs already, -1.
int WINIDomainUGUpdate(int kind, const char *szDomain);
// The fetch itself, in the detached process: the lists of the domains, then
// the database. 0 or -1.
int WINIGetDomainUGEx(int kind, PQLIBSZLIST *ppDomains);
// 0 when the file exists and is not empty, else -1.
int WINIFileNotEmpty(const char *szPath);
// Builds the kind's database from the list files of every listed domain and
// puts it in place whole. 0 or -1.
int WINIBuildDomainDB(int kind);
// 1 with the stored form of "DOMAIN\name" in szBuf, 0 when absent (QLIB_ERR_USER_NOT_FOUND)
// or the query fails, -1 for bad arguments.
int WINIDbCheckDomainUserExist(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf);
// 1 when the account database's expiry record is missing or over 300
// seconds old, else 0.
int WINIBdbIsNeedToRebuild(QLIBBDB *pDb);
// The expiry record's value (its first four bytes a time) into a new buffer
// at *ppValue (one it held is freed first); the caller frees it with
// QLIBCBdbFree. 0 or -1.
int WINIBdbExpireTimeGet(QLIBBDB *pDb, void **ppValue);

QLIB_END_DECLS

#endif
