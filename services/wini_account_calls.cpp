// The account code's lookups into the domain code (shares/include/
// account_lookups.h). The build links this object into every program that
// links this library, so the share code's calls always reach these.

#include "account_lookups.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace kest::shares::services {

int WINIQuery1(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
    return ::WINIQuery1(szName, cbName, pfMember, pfRunSamba);
}

int WINIBdbIsNeedToRebuild(QLIBBDB *pDb)
{
    return ::WINIBdbIsNeedToRebuild(pDb);
}

int WINIDbCheckDomainUserExist(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf)
{
    return ::WINIDbCheckDomainUserExist(pDb, szName, szBuf, cbBuf);
}

int KESTDomSidGet(char *szSid, int cbSid)
{
    return ::KESTDomSidGet(szSid, cbSid);
}

int KESTDomainNameGetBySid(const char *szSid, char *szName, int cbName)
{
    return ::KESTDomainNameGetBySid(szSid, szName, cbName);
}

}  // namespace kest::shares::services
