// What share changes tell the services (shares/include/share_change_notices.h):
// the file services reloaded while a share's data moves, the service links
// following a renamed or deleted share, the Time Machine share, and the
// system events.

#include "kest_afp.h"
#include "kest_log.h"
#include "kest_net_service.h"
#include "kest_service_share.h"
#include "share_change_notices.h"

namespace kest::shares::services {

int KESTServiceFileServiceReload()
{
    return ::KESTServiceFileServiceReload();
}

int KESTServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szPath)
{
    return ::KESTServiceShareUpdate(szOldName, szNewName, szPath);
}

int KESTServiceLinkRemove(int id)
{
    return ::KESTServiceLinkRemove(id);
}

int KESTAFPTimeMachineSet(const char *szOldName, const char *szNewName)
{
    return ::KESTAFPTimeMachineSet(szOldName, szNewName);
}

int KESTAFPTimeMachineDel(const char *szName)
{
    return ::KESTAFPTimeMachineDel(szName);
}

int KESTLogSet1(int category, int level, unsigned int id, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4)
{
    return ::KESTLogSet1(category, level, id, szArg1, szArg2, szArg3, szArg4);
}

}  // namespace kest::shares::services
