#ifndef KEST_SHARES_ACCOUNT_LOOKUPS_H
#define KEST_SHARES_ACCOUNT_LOOKUPS_H

// What the account code asks of the domain code above it. Declared here and
// defined by the services library (services/wini_account_calls.cpp): a
// program that links the share code without it does not link.

#include <sqlite3.h>

#include "qlib_bdb.h"

namespace kest::shares::services {

// The workgroup or realm of smb.conf, whether the appliance is a domain
// member and (pfRunSamba given) whether Samba runs. 0 or -1.
int WINIQuery1(char *szName, int cbName, int *pfMember, int *pfRunSamba);
// 1 when the domain names cached with this account database are due for a
// refresh (its expiry record missing or old), else 0.
int WINIBdbIsNeedToRebuild(QLIBBDB *pDb);
// 1 with the stored form of "DOMAIN\name" from the domain user database, 0
// when absent (QLIB_ERR_USER_NOT_FOUND), -1 for bad arguments.
int WINIDbCheckDomainUserExist(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf);
// 1 with the domain's SID, 0 when not a domain member, -1.
int KESTDomSidGet(char *szSid, int cbSid);
// 0 with the account name of a SID, or -1.
int KESTDomainNameGetBySid(const char *szSid, char *szName, int cbName);

}  // namespace kest::shares::services

#endif
