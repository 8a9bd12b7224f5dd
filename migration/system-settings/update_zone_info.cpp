/*
 * Reads the configured time zone and sets the same zone again. Having no zone, or no main settings
 * file, is success with nothing to do.
 */
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "kest_time_zone.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_info.h"

int UpdateZoneInfo(void)
{
    std::vector<char> zone(256, '\0');
    int needed = 0;
    if (KESTZoneGet(zone.data(), static_cast<int>(zone.size()), &needed) < 0) {
        if (QLIBCErrGet() == QLIB_ERR_NOT_FOUND ||
            (access(QLIB_INFO_CONF, F_OK) != 0 && errno == ENOENT)) {
            // No zone was ever chosen: there is none to install again.
            return 0;
        }
        if (QLIBCErrGet() != QLIB_ERR_BUFFER_TOO_SMALL || needed <= 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d get timezone failed");
            return -1;
        }
        // One retry with the size the first call reported; a second failure ends the step.
        zone.assign(static_cast<size_t>(needed), '\0');
        if (KESTZoneGet(zone.data(), needed, &needed) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d get timezone failed");
            return -1;
        }
    }
    QLIBCLog(LOG_WARNING, "update zoneinfo: %s", zone.data());
    if (KESTZoneSet(zone.data()) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d set timezone failed");
        return -1;
    }
    return 0;
}
