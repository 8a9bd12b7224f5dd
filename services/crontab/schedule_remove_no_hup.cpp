/*
 * Removes a command's crontab line; the 0 passed for hup leaves crond unsignalled.
 */
#include <syslog.h>

#include "kest_schedule.h"
#include "qlib_log.h"

int KESTScheduleRemoveNoHup(const char *szCommand)
{
    if (KESTCrontabUpdate(szCommand, nullptr, 0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
