// Applying the power schedule: the power-on entries to the hardware, the
// enabled power-off entries as crontab lines that run the feasibility check.

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <syslog.h>

#include "tasks/sched_run.h"
#include "backend_kestautopower.h"
#include "kest_schedule.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

// Removes every crontab line of the check and tells crond. 0 or -1 (logged).
int CheckLinesRemove()
{
    for (int i = 0; i < KEST_POWER_SCHED_MAX; ++i) {
        int removed = QLIBCFileSetLine(KEST_SCHEDULE_CRONTAB, KEST_POWEROFF_CHECK, nullptr, 0);
        if (removed < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to remove line in crontab (0x%x)", QLIBCErrGet());
            return -1;
        }
        if (removed == 0) {
            break;
        }
    }
    if (KESTCrontabUpdate(KEST_POWEROFF_CHECK, nullptr, 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to kill crontab task (0x%x)", QLIBCErrGet());
        return -1;
    }
    return 0;
}

// Whether cron can run the entry; the crontab schedule refuses the others.
bool CronCanRun(const KEST_POWER_SCHED &entry, int i)
{
    if ((entry.mask & 0x7F) != 0 && entry.hour <= 23 && entry.minute <= 59) {
        return true;
    }
    QLIB_LOG(LOG_ERR,
             "%s:%d Power-off entry %d runs on no day or at no time (mask %u, %u:%u): passed over.",
             i, entry.mask, entry.hour, entry.minute);
    return false;
}

// One crontab line for each enabled power-off entry, in file order. 0 or -1.
int CheckLinesAdd(const KEST_POWER_SCHED *entries, int n)
{
    for (int i = 0; i < n; ++i) {
        const KEST_POWER_SCHED &entry = entries[i];
        if (entry.enabled != 1 || !CronCanRun(entry, i)) {
            continue;
        }
        KESTSCHEDULE schedule = {};
        schedule.weekdayMask = entry.mask;
        schedule.startHour = entry.hour;
        schedule.endHour = entry.hour;
        schedule.hourInterval = 0;
        schedule.minute = entry.minute;
        snprintf(schedule.szCommand, sizeof schedule.szCommand, "%s", KEST_POWEROFF_CHECK);
        if (KESTScheduleSet(&schedule, 1) == -1) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTScheduleSet Error %d", QLIBCErrGet());
            return -1;
        }
    }
    return 0;
}

}  // namespace

int kestautopower_sync(void)
{
    if (KESTAutoPowerOnSet() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d set auto poweron failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
    int n = KESTAutoPowerConfGet(KEST_POWER_SCHED_OFF, KEST_POWER_SCHED_MAX, entries);
    if (n < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get auto power off failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    if (CheckLinesRemove() != 0 || CheckLinesAdd(entries, n) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Set Power Off Schedule ERROR! " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

int kestautopower_run(KEST_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    QLIB_ARG_CHECK(NULL != pStatusCode, 0, -1);
    QLIB_ARG_CHECK(NULL != szComment, 0, -1);
    QLIB_ARG_CHECK(0 < cbComment, cbComment, -1);
    szComment[0] = '\0';
    if (strcmp(pTask->szAppArgs, "poweroff") != 0) {
        *pStatusCode = KEST_SCHED_RUN_OK;  // the hardware switches itself on
        return 0;
    }
    *pStatusCode = kest::scheduler::RunLine(KEST_POWEROFF_CHECK, szComment, cbComment);
    return 0;
}
