/*
 * Writes a schedule and then signals crond, which happens only after the crontab was changed.
 */
#include "crond_hup.h"
#include "kest_schedule.h"
#include "schedule_check.h"

int KESTScheduleSet(const KESTSCHEDULE *pSchedule, int append)
{
    if (!kest::services::ScheduleIsValid(pSchedule, __func__)) {
        return -1;
    }
    if (KESTScheduleSetNoHup(pSchedule, append) != 0) {
        return -1;
    }
    kest::services::CrondHup(__func__);
    return 0;
}
