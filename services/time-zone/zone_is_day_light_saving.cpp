/*
 * Reports the clock file's daylight flag through pFlag. The helper's -1 is turned into a failed
 * return and is not stored, so pFlag holds 0 after a failed read.
 */
#include <syslog.h>

#include "kest_time_zone.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "zone_files.h"

int KESTZoneIsDayLightSaving(int *pFlag)
{
    if (pFlag == nullptr) {
        QLIBCLog(LOG_ERR, "%s: parameter error", __func__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pFlag = 0;
    int flag = kest::services::ClockDaylightFlag(KEST_ZONE_CLOCK);
    if (flag < 0) {
        QLIBCLog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    *pFlag = flag;
    return 0;
}
