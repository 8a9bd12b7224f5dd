/*
 * Reads the UTC entry of the clock file itself and turns it into a flag: "true" in any letter case
 * gives 1, another value 0.
 */
#include <strings.h>
#include <syslog.h>

#include "kest_time_zone.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTZoneIsDayLightSaving(int *pFlag)
{
    if (pFlag == nullptr) {
        QLIBCLog(LOG_ERR, "%s: parameter error", __func__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pFlag = 0;
    char value[64];
    // An absent entry fails the call just as an unreadable file does, with pFlag already set to 0.
    if (QLIBCFileGetKeyValue(KEST_ZONE_CLOCK, "UTC", value, sizeof value, 0) <= 0) {
        QLIBCLog(LOG_ERR, "%s: fail to get UTC", __func__);
        return -1;
    }
    *pFlag = strcasecmp(value, "true") == 0 ? 1 : 0;
    return 0;
}
