/*
 * Moves the schedule of autoupdate.php over to kestupgrade, changing only the command in the
 * record it read.
 */
#include <cstdio>
#include <cstring>

#include "kest_schedule.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"

int UpdateAutoUpdateSchedule(void)
{
    KESTSCHEDULE schedule;
    memset(&schedule, 0, sizeof schedule);
    // Any result below 1 ends the step as a success, with the schedule untouched.
    if (KESTScheduleGet("/usr/kest/bin/autoupdate.php", &schedule) < 1) {
        return 0;
    }
    // The new command's line first: when it cannot be written the old
    // schedule still runs.
    snprintf(schedule.szCommand, sizeof schedule.szCommand, "%s",
             "/usr/kest/sbin/kestupgrade --fetch-all");
    if (KESTScheduleSet(&schedule, 0) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to set autoupdate schedule." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    // The new line is already written here, so a failure is reported without undoing it.
    if (KESTScheduleRemove("/usr/kest/bin/autoupdate.php") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to remove autoupdate schedule." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
