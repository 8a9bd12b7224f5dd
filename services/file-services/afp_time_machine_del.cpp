/*
 * Clears the Time Machine target if szName is the current one, then restarts the announcer that
 * publishes it.
 */
#include "kest_afp.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "time_machine_share.h"

int KESTAFPTimeMachineDel(const char *szName)
{
    using namespace kest::services;
    if (szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    char current[kTimeMachineShareSize] = {};
    int deleted = IsTimeMachineShare(szName, current);
    // Both other results go back as they are: 0 leaves the setting and the announcer alone, -1
    // means the target could not be read.
    if (deleted != 1) {
        return deleted;
    }
    // The map keeps the name it had.
    if (SetTimeMachineShare("") != 0) {
        return -1;
    }
    return RestartAnnouncer();
}
