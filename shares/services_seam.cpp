#include "services_seam.h"

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares {

namespace {

int NotMemberQuery(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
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

int NoNameForSid(const char *, char *, int)
{
    return -1;
}

// No service shares and no homes until the services code answers.
int NoServiceId(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    }
    return 0;
}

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

// Until the event log is built an event only reaches syslog.
int EventToSyslog(int category, int level, unsigned int id, const char *szArg1, const char *,
                  const char *, const char *)
{
    QLIB_LOG(LOG_WARNING, "%s:%d event 0x%08X (category %d, level %d): %s", id, category, level,
             szArg1 != nullptr ? szArg1 : "");
    return 0;
}

// Nothing to reload and no Time Machine share until the services code binds
// its own (services/share_change_calls.cpp).
int NothingToReload()
{
    return 0;
}

int NoTimeMachineRename(const char *, const char *szNewName)
{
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
// initialisation runs: the services code's binding may run first.
constexpr ServicesCalls kDefaults = {NotMemberQuery,
                                     NoExpiryRecord,
                                     NoDomainUser,
                                     NoDomainSid,
                                     NoNameForSid,
                                     NoServiceId,
                                     NoHome,
                                     NothingToReload,
                                     NoServiceShare,
                                     NoServiceLink,
                                     NoTimeMachineRename,
                                     NoTimeMachineShare,
                                     EventToSyslog};

}  // namespace

ServicesCalls servicesCalls = kDefaults;

const ServicesCalls &ServicesCallsDefault()
{
    return kDefaults;
}

}  // namespace kest::shares
