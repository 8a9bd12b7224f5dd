// The share code's lookups of service shares and homes (shares/include/
// service_share_lookups.h), linked as the domain's are into every program
// that links this library.

#include "kest_service_home.h"
#include "kest_service_share.h"
#include "service_share_lookups.h"

namespace kest::shares::services {

int KESTServiceIdGet(const char *szName)
{
    return ::KESTServiceIdGet(szName);
}

int KESTServiceHomePathCheck(const char *szPath, int checkShare, int checkUser,
                             KEST_HOME_CHECK_RESULT **ppResult)
{
    return ::KESTServiceHomePathCheck(szPath, checkShare, checkUser, ppResult);
}

}  // namespace kest::shares::services
