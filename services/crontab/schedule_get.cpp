/*
 * Reads a command's schedule back from the crontab. The result is 1 for a line that was read, 0
 * with QLIB_ERR_NOT_FOUND when none matches, and -1 on failure.
 */
#include <syslog.h>

#include "kest_schedule.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "schedule_line.h"

int KESTScheduleGet(const char *szCommand, PKESTSCHEDULE pSchedule)
{
    if (szCommand == nullptr || pSchedule == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char line[KEST_SCHEDULE_COMMAND_SIZE];
    int found = QLIBCFileGetLine(KEST_SCHEDULE_CRONTAB, szCommand, line, sizeof line, 0);
    if (found < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab");
        return -1;
    }
    if (found == 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    // Parsing starts from the caller's record, so a command that is not read keeps its old value.
    return kest::services::ScheduleLineParse(line, pSchedule);
}
