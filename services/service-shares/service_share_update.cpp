/*
 * Carries a share's rename or move over to the service links: the link of the service with the old
 * name is removed, then the one for the new name is set.
 */
#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    if (szOldName == nullptr || szNewName == nullptr || szNewPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int oldId = KESTServiceIdGet(szOldName);
    // The removal must come first. When both names belong to the same service, as when just the
    // path changes, the other order would remove the link just set. A failure is logged and the
    // update goes on.
    if (oldId > 0 && KESTServiceLinkRemove(oldId) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d(%s) Failed to execute KESTServiceLinkRemove , SERV_SHARE_ID : %d.\n",
                 "KESTServiceShareUpdate", oldId);
    }
    int newId = KESTServiceIdGet(szNewName);
    if (newId > 0 && KESTServiceLinkSet(newId, szNewPath) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d(%s) Failed to execute KESTServiceLinkSet , SERV_SHARE_ID : %d, share "
                 "name : %s, volume : %s.\n",
                 "KESTServiceShareUpdate", newId, szNewName, szNewPath);
    }
    return 0;
}
