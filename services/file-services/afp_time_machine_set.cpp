/*
 * Makes szNewName the Time Machine target, either outright when szOldName is null or as a rename
 * when szOldName is the current target. The share and its map are stored first and the announcer
 * restarts last, so that it starts with both keys in place.
 */
#include "kest_afp.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "time_machine_share.h"

int KESTAFPTimeMachineSet(const char *szOldName, const char *szNewName)
{
    using namespace kest::services;
    if (szNewName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    char current[kTimeMachineShareSize] = {};
    // The stored target is read even for a null szOldName, so an unreadable one stops the call in
    // either case.
    int renamed = IsTimeMachineShare(szOldName != nullptr ? szOldName : "", current);
    if (renamed < 0) {
        return -1;
    }
    // The share that changes its name is not the target.
    if (szOldName != nullptr && renamed == 0) {
        return 0;
    }
    if (SetTimeMachineShare(szNewName) != 0) {
        return -1;
    }
    if (QLIBCINFOSetKeyValue("time_machine_share_map", szNewName) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to QLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X",
                 QLIBCErrGet());
        return -1;
    }
    return RestartAnnouncer();
}
