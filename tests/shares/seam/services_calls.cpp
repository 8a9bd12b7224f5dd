// The table of the share code's calls into the services and its defaults
// (services_calls.h).

#include "shares/seam/services_calls.h"

#include "account_lookups.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_share_lookups.h"
#include "share_change_notices.h"

namespace kest::test {

namespace {

// Answers with success and empty results: the name is cut to an empty string and both flags are 0,
// so a caller sees a machine outside any domain and not a failed query.
int NotMemberQuery(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
    // The size check keeps the terminator inside the buffer: with cbName 0 nothing is written.
    if (szName != nullptr && cbName > 0) {
        szName[0] = '\0';
    }
    if (pfMember != nullptr) {
        *pfMember = 0;
    }
    if (pfRunSamba != nullptr) {
        *pfRunSamba = 0;
    }
    return 0;
}

// No domain lists were ever fetched, so no expiry record was written.
int NoExpiryRecord(QLIBBDB *)
{
    return 1;
}

// The empty buffer and the error code go together with 0, which means absent; -1 is kept for bad
// arguments.
int NoDomainUser(sqlite3 *, const char *, char *szBuf, int cbBuf)
{
    if (szBuf != nullptr && cbBuf > 0) {
        szBuf[0] = '\0';
    }
    QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
    return 0;
}

int NoDomainSid(char *szSid, int cbSid)
{
    if (szSid != nullptr && cbSid > 0) {
        szSid[0] = '\0';
    }
    return 0;
}

// Fails without touching the name buffer or setting an error code, so a caller must check the
// result before reading the name.
int NoNameForSid(const char *, char *, int)
{
    return -1;
}

// No service shares and no homes without the services.
int NoServiceId(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        // The result is 0 here as for an unknown name; only the error code tells a null or empty
        // name apart.
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    }
    return 0;
}

// A relative path such as "homes/a" is refused with -1, an absolute one gets 0. *ppResult is left
// as it was, so a caller that frees it must have set it beforehand.
int NoHome(const char *szPath, int, int, KEST_HOME_CHECK_RESULT **ppResult)
{
    if (szPath == nullptr || szPath[0] != '/' || ppResult == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return 0;
}

// Without service shares there is no link to follow a share or to remove.
int NoServiceShare(const char *szOldName, const char *szNewName, const char *szPath)
{
    // Only null is refused; empty strings pass.
    if (szOldName == nullptr || szNewName == nullptr || szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return 0;
}

int NoServiceLink(int)
{
    return 0;
}

// Without the event log an event only reaches syslog.
int EventToSyslog(int category, int level, unsigned int id, const char *szArg1, const char *,
                  const char *, const char *)
{
    // Only the first argument is logged, the other three are dropped. A null one becomes an empty
    // string because %s needs a valid pointer.
    QLIB_LOG(LOG_WARNING, "%s:%d event 0x%08X (category %d, level %d): %s", id, category, level,
             szArg1 != nullptr ? szArg1 : "");
    return 0;
}

// Nothing to reload and no Time Machine share without the services.
int NothingToReload()
{
    return 0;
}

int NoTimeMachineRename(const char *, const char *szNewName)
{
    // The old name may be null, which means set and not rename, so only the new name is checked.
    if (szNewName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return 0;
}

int NoTimeMachineShare(const char *)
{
    return 0;
}

// Constant, so that the table holds them before any other object's
// initialisation runs.
constexpr ServicesCalls kDefaults = {NotMemberQuery, NoExpiryRecord,      NoDomainUser,
                                     NoDomainSid,    NoNameForSid,        NoServiceId,
                                     NoHome,         NothingToReload,     NoServiceShare,
                                     NoServiceLink,  NoTimeMachineRename, NoTimeMachineShare,
                                     EventToSyslog};

}  // namespace

// A writable copy shared by the whole test program: an entry changed by one fixture stays changed
// for later tests until the table is assigned from ServicesCallsDefault().
ServicesCalls servicesCalls = kDefaults;

// Refers to the constant table, so changes to servicesCalls never show here.
const ServicesCalls &ServicesCallsDefault()
{
    return kDefaults;
}

}  // namespace kest::test

namespace kest::shares::services {

using test::servicesCalls;

// This and the functions below read their table entry at call time, so a double takes effect from
// the next call. An entry must not be null, as none is checked before the call.
int WINIQuery1(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
    return servicesCalls.WINIQuery1(szName, cbName, pfMember, pfRunSamba);
}

int WINIBdbIsNeedToRebuild(QLIBBDB *pDb)
{
    return servicesCalls.WINIBdbIsNeedToRebuild(pDb);
}

int WINIDbCheckDomainUserExist(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf)
{
    return servicesCalls.WINIDbCheckDomainUserExist(pDb, szName, szBuf, cbBuf);
}

int KESTDomSidGet(char *szSid, int cbSid)
{
    return servicesCalls.KESTDomSidGet(szSid, cbSid);
}

int KESTDomainNameGetBySid(const char *szSid, char *szName, int cbName)
{
    return servicesCalls.KESTDomainNameGetBySid(szSid, szName, cbName);
}

int KESTServiceIdGet(const char *szName)
{
    return servicesCalls.KESTServiceIdGet(szName);
}

int KESTServiceHomePathCheck(const char *szPath, int checkShare, int checkUser,
                             KEST_HOME_CHECK_RESULT **ppResult)
{
    // Ownership of *ppResult passes straight through: whatever the entry allocates, the caller
    // frees.
    return servicesCalls.KESTServiceHomePathCheck(szPath, checkShare, checkUser, ppResult);
}

int KESTServiceFileServiceReload()
{
    return servicesCalls.KESTServiceFileServiceReload();
}

int KESTServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szPath)
{
    return servicesCalls.KESTServiceShareUpdate(szOldName, szNewName, szPath);
}

int KESTServiceLinkRemove(int id)
{
    return servicesCalls.KESTServiceLinkRemove(id);
}

int KESTAFPTimeMachineSet(const char *szOldName, const char *szNewName)
{
    return servicesCalls.KESTAFPTimeMachineSet(szOldName, szNewName);
}

int KESTAFPTimeMachineDel(const char *szName)
{
    return servicesCalls.KESTAFPTimeMachineDel(szName);
}

int KESTLogSet1(int category, int level, unsigned int id, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4)
{
    // All four arguments are handed on, so a double can check those that the default drops.
    return servicesCalls.KESTLogSet1(category, level, id, szArg1, szArg2, szArg3, szArg4);
}

}  // namespace kest::shares::services
