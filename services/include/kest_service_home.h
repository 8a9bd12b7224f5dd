#ifndef KEST_SERVICES_SERVICE_HOME_H
#define KEST_SERVICES_SERVICE_HOME_H

// User home folders below the homes root (the service link
// "/var/services/homes", or the "homes" share on a volume): whether a path
// lies in a user's home, whose and where it is reached, and whether home
// folders are on for a kind of user. Local users have a folder of their
// name; domain and LDAP users "@DH-<domain>/<n>/<user>-<n>" and
// "@LH-<directory>/<n>/<user>-<n>".

#include <sys/types.h>

#include "kest_home_check.h"
#include "qlib_defs.h"
#include "qlib_szhash.h"

#define KEST_HOMES_LINK "/var/services/homes"
// The link's target while home folders are switched off.
#define KEST_HOMES_FAKE_TARGET "/volume1/@fake_home_link"

QLIB_BEGIN_DECLS

// 1 when the path lies in a user home that passes the checks asked for
// (checkShare: the homes share's own path and home folders on; checkUser:
// the account exists and has this home), 0 when not, -1 on error.
// *ppResult (null or an earlier result) is made or grown whenever the path
// names a user folder, also for 0; the caller frees it.
int KESTServiceHomePathCheck(const char *szPath, int checkShare, int checkUser,
                             KEST_HOME_CHECK_RESULT **ppResult);
// Makes or grows *ppResult for the texts "user name" and "home path" of the
// pairs, with its numbers cleared: 0 or -1 (QLIB_ERR_BAD_PARAMETER, QLIB_ERR_OUT_OF_MEMORY).
int KESTServiceHomeCheckResultAlloc(KEST_HOME_CHECK_RESULT **ppResult, const QLIBSZHASH *pszConf);
void KESTServiceHomeCheckResultFree(KEST_HOME_CHECK_RESULT *pResult);
// 1 when home folders are on for the kind (KEST_HOME_KIND_*) and, for a
// local user's id (pUid null: any), that user; else 0.
int KESTServiceUserHomeIsEnabled(int kind, const uid_t *pUid);

QLIB_END_DECLS

#endif
