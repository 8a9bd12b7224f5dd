#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "kest_schedule.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"

namespace {

constexpr const char *kPoweroff = "/sbin/poweroff";
constexpr const char *kFeasibleCheck = "/usr/kest/bin/kest_poweroff_feasible_check";
// More power-off lines than any crontab holds: a line that keeps coming
// back ends the step.
constexpr int kMaxPasses = 100;

}  // namespace

int UpdatePoweroffSchedule(void)
{
    if (access(KEST_SCHEDULE_CRONTAB, F_OK) != 0) {
        return 0;
    }
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        KESTSCHEDULE schedule;
        memset(&schedule, 0, sizeof schedule);
        int found = KESTScheduleGet(kPoweroff, &schedule);
        if (found < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get poweroff task");
            return -1;
        }
        if (found == 0) {
            return 0;
        }
        // The new line first: a failure leaves the old schedule in place.
        snprintf(schedule.szCommand, sizeof schedule.szCommand, "%s", kFeasibleCheck);
        if (KESTScheduleSetNoHup(&schedule, 1) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set poweroff task" QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        if (KESTScheduleRemoveNoHup(kPoweroff) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove poweroff task" QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
            return -1;
        }
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d poweroff tasks left after %d passes", kMaxPasses);
    return -1;
}
