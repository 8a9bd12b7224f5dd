/*
 * Holds the steps behind setting and clearing the Time Machine target: compare a name with the
 * stored one, store another, restart the announcer. KESTAFPTimeMachineSet and
 * KESTAFPTimeMachineDel run them in that order, so the restart follows the store.
 */
#include "time_machine_share.h"

#include "kest_afp.h"
#include "kest_net_service.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_unicode.h"

namespace kest::services {

int IsTimeMachineShare(const char *szName, char *szCurrent)
{
    int set = KESTAFPTimeMachineGet(szCurrent, kTimeMachineShareSize);
    if (set < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get time machine share, errno=0x[%X]", QLIBCErrGet());
        return -1;
    }
    // szCurrent is filled only when the result is 1, so the comparison has to wait for that test.
    // Letter case is ignored: "Backup" matches "backup".
    return set == 1 && QLIBCUnicodeUTF8StrCaseCmp(szName, szCurrent) == 0 ? 1 : 0;
}

int SetTimeMachineShare(const char *szName)
{
    if (QLIBCINFOSetKeyValue("time_machine_share", szName) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X",
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

int RestartAnnouncer()
{
    if (QLIBNetService(KEST_SERVICE_ANNOUNCER, KEST_SERVICE_RESTART, nullptr) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X",
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kest::services
