#ifndef KEST_TESTS_SERVICES_CALLS_H
#define KEST_TESTS_SERVICES_CALLS_H

// The share code's calls into the services, for the test programs that link
// it without the services library: each call goes through this table, whose
// defaults answer as no domain member, and a fixture points entries at its
// doubles.

#include <sqlite3.h>

#include "kest_home_check.h"
#include "qlib_bdb.h"

namespace kest::test {

struct ServicesCalls {
    // The workgroup or realm of smb.conf, whether the appliance is a domain
    // member and (pfRunSamba given) whether Samba runs. 0 or -1.
    int (*WINIQuery1)(char *szName, int cbName, int *pfMember, int *pfRunSamba);
    // 1 when the domain names cached with this account database are due for
    // a refresh (its expiry record missing or old), else 0.
    int (*WINIBdbIsNeedToRebuild)(QLIBBDB *pDb);
    // 1 with the stored form of "DOMAIN\name" from the domain user database,
    // 0 when absent (QLIB_ERR_USER_NOT_FOUND), -1 for bad arguments.
    int (*WINIDbCheckDomainUserExist)(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf);
    // 1 with the domain's SID, 0 when not a domain member, -1.
    int (*KESTDomSidGet)(char *szSid, int cbSid);
    // 0 with the account name of a SID, or -1.
    int (*KESTDomainNameGetBySid)(const char *szSid, char *szName, int cbName);
    // The id of the built-in service whose share the name is, when the model
    // supports it; 0 for any other name.
    int (*KESTServiceIdGet)(const char *szName);
    // 1 when the path lies in a user home that passes the checks asked for,
    // 0 when not, -1 on error. *ppResult (freed by the caller) is made or
    // grown whenever the path names a user folder.
    int (*KESTServiceHomePathCheck)(const char *szPath, int checkShare, int checkUser,
                                    KEST_HOME_CHECK_RESULT **ppResult);

    // What share changes tell the services: the file services reloaded, a
    // share's service link following its new name and path, a service's
    // link removed, the Time Machine share renamed (old name null: set) or
    // cleared, and a system event recorded. 0 or -1 each.
    int (*KESTServiceFileServiceReload)(void);
    int (*KESTServiceShareUpdate)(const char *szOldName, const char *szNewName, const char *szPath);
    int (*KESTServiceLinkRemove)(int id);
    int (*KESTAFPTimeMachineSet)(const char *szOldName, const char *szNewName);
    int (*KESTAFPTimeMachineDel)(const char *szName);
    int (*KESTLogSet1)(int category, int level, unsigned int id, const char *szArg1,
                       const char *szArg2, const char *szArg3, const char *szArg4);
};

extern ServicesCalls servicesCalls;

// The defaults, for restoring the table.
const ServicesCalls &ServicesCallsDefault();

}  // namespace kest::test

#endif
