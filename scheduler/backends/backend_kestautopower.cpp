/*
 * Translates between entries of the power schedule and scheduler tasks, and hands the scheduler
 * the functions of this backend. An id is plain arithmetic on an entry's fields:
 * kestautopower_get_from_psched packs them and kestautopower_id_to_psched takes them apart, so the
 * two must change together. Towards the scheduler, kestautopower_task_from_psched lays an entry
 * over a task that already holds the defaults; towards the schedule, kestautopower_task_to_psched
 * reduces a task to the fields an entry has. Nothing is remembered between calls.
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "tasks/sched_parm.h"
#include "backend_kestautopower.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr int32_t kDigit = 10000000;  // the first digit of an id
// The bases lie two first digits apart because the enabled flag adds one: 6 becomes 7 and 8
// becomes 9, and the kinds never overlap.
constexpr int32_t kBaseOn = 60000000;
constexpr int32_t kBaseOff = 80000000;

}  // namespace

int kestautopower_init(const char *szName, KEST_SCHED_BACKEND *pBackend)
{
    QLIB_ARG_CHECK(((void *)0) != szName, 0, -1);
    QLIB_ARG_CHECK(NULL != pBackend, 0, -1);
    // The name is compared before the record is touched, so a mismatch leaves it as it was.
    if (strcmp(szName, "kestautopower") != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d backend name is mismatch for kestautopower!! [%s]", szName);
        return -1;
    }
    pBackend->szName = szName;
    pBackend->sync = kestautopower_sync;
    pBackend->create = kestautopower_create;
    pBackend->edit = kestautopower_edit;
    pBackend->remove = kestautopower_delete;
    pBackend->get_default = kestautopower_get_default;
    pBackend->is_id = kestautopower_is_power_id;
    pBackend->get_by_id = kestautopower_get_by_id;
    pBackend->run = kestautopower_run;
    pBackend->list = kestautopower_list;
    return 0;
}

int kestautopower_is_power_id(int32_t id)
{
    // Judged by the digits alone, without reading the schedule: an id can pass here and still have
    // no entry.
    return kestautopower_id_to_psched(id, nullptr, nullptr);
}

int32_t kestautopower_get_from_psched(const KEST_POWER_SCHED *psched, int kind)
{
    // Each field must stay inside its own digits. An enabled value of 2 would turn a power-on id
    // into a power-off one (6 + 2 = 8), and an hour of 100 would spill into the mask. Whether the
    // time exists on a clock is not checked here.
    if (psched == nullptr || (kind != KEST_POWER_SCHED_ON && kind != KEST_POWER_SCHED_OFF) ||
        psched->enabled > 1 || psched->hour > 99 || psched->minute > 99) {
        return -1;
    }
    // An enabled power-on entry with mask 62 at 7:30 gives 60000000 + 10000000 + 620000 + 700 + 30
    // = 70620730.
    return (kind == KEST_POWER_SCHED_ON ? kBaseOn : kBaseOff) + psched->enabled * kDigit +
           psched->mask * 10000 + psched->hour * 100 + psched->minute;
}

int kestautopower_id_to_psched(int32_t id, KEST_POWER_SCHED *pSched, int *pKind)
{
    // The reverse of the packing: 70620730 has first digit 7, then 7062 % 1000 = 62 as the mask,
    // 706207 % 100 = 7 as the hour and 30 as the minute.
    int32_t first = id / kDigit;
    int32_t mask = (id / 10000) % 1000;
    // Mask digits beyond a byte name no entry.
    if (id < 0 || first < 6 || first > 9 || mask > 0xFF) {
        return 0;
    }
    // Outputs are written only once the id has passed, so a result of 0 leaves them unset.
    if (pSched != nullptr) {
        pSched->enabled = (first == 7 || first == 9) ? 1 : 0;
        pSched->mask = static_cast<uint8_t>(mask);
        pSched->hour = static_cast<uint8_t>((id / 100) % 100);
        pSched->minute = static_cast<uint8_t>(id % 100);
    }
    if (pKind != nullptr) {
        *pKind = first >= 8 ? KEST_POWER_SCHED_OFF : KEST_POWER_SCHED_ON;
    }
    return 1;
}

// The id of -1 can never be taken for an entry, since the decoder refuses negative ids.
int kestautopower_get_default(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // No id is reserved: the entry's content makes it.
    return kest::scheduler::DefaultTaskFill(pTask, {{"id", "-1"},
                                                    {"name", "Power"},
                                                    {"run hour", "0"},
                                                    {"run min", "0"},
                                                    {"start year", "0"},
                                                    {"start month", "0"},
                                                    {"start day", "0"},
                                                    {"app", ""},
                                                    {"app name", "#schedule:power_on_off#"},
                                                    {"action", ""},
                                                    {"cmd", ""},
                                                    {"state", "enabled"},
                                                    {"type", "daily"}});
}

int kestautopower_task_to_psched(KEST_POWER_SCHED *pSched, const KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pSched, 0, -1);
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // An id holds two digits of each, and the hardware wants a real time.
    QLIB_ARG_CHECK(pTask->runHour <= 23, pTask->runHour, -1);
    QLIB_ARG_CHECK(pTask->runMin <= 59, pTask->runMin, -1);
    // Any state other than enabled is stored as disabled.
    pSched->enabled = pTask->state == KEST_SCHED_STATE_ENABLED ? 1 : 0;
    pSched->mask = 0;
    // Bit n stands for day n, so days 1 to 5 give 2 + 4 + 8 + 16 + 32 = 62. Bit 7 is never set on
    // this path.
    for (unsigned day = 0; day < 7; ++day) {
        if (kest::scheduler::WeekHasDay(pTask, day)) {
            pSched->mask = static_cast<uint8_t>(pSched->mask | (1u << day));
        }
    }
    pSched->hour = static_cast<uint8_t>(pTask->runHour);
    pSched->minute = static_cast<uint8_t>(pTask->runMin);
    return 0;
}

int kestautopower_task_from_psched(KEST_SCHED_TASK *pTask, const KEST_POWER_SCHED *psched, int kind)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    QLIB_ARG_CHECK(NULL != psched, 0, -1);
    // Encoded before the task is written, so an entry that has no id leaves the task unchanged.
    const int32_t id = kestautopower_get_from_psched(psched, kind);
    QLIB_ARG_CHECK(-1 != id, id, -1);
    const bool off = kind == KEST_POWER_SCHED_OFF;
    pTask->state = psched->enabled == 1 ? KEST_SCHED_STATE_ENABLED : KEST_SCHED_STATE_DISABLED;
    for (unsigned day = 0; day < 7; ++day) {
        // The same day order as text: mask 62 becomes "0111110".
        pTask->szWeek[day] = (psched->mask & (1u << day)) != 0 ? '1' : '0';
    }
    pTask->szWeek[7] = '\0';
    // 127 is all seven day bits; every other mask, also one without a day, is shown as weekly.
    pTask->type = psched->mask == 127 ? KEST_SCHED_TYPE_DAILY : KEST_SCHED_TYPE_WEEKLY;
    pTask->runHour = psched->hour;
    pTask->runMin = psched->minute;
    // An entry fires once on its day, so there is no repeat and the last work hour is the run
    // hour.
    pTask->repeatHour = 0;
    pTask->lastWorkHour = psched->hour;
    pTask->fListable = 1;
    pTask->fCanEditName = 0;
    pTask->fCanEditOwner = 0;
    pTask->fCanRunFromUI = off ? 1 : 0;
    pTask->fCanRunTaskSameTime = 1;
    pTask->fCanRunAppSameTime = 1;
    snprintf(pTask->szApp, sizeof pTask->szApp, "%s", "KEST.QDW.TaskScheduler.AutoPower");
    // kestautopower_create and kestautopower_run tell the kinds apart by exactly these words,
    // "poweron" and "poweroff".
    snprintf(pTask->szAppArgs, sizeof pTask->szAppArgs, "power%s", off ? "off" : "on");
    snprintf(pTask->szAppName, sizeof pTask->szAppName, "%s", "#schedule:power_on_off#");
    snprintf(pTask->szAction, sizeof pTask->szAction, "#schedule:power_%s#", off ? "off" : "on");
    pTask->backend = KEST_SCHED_BACKEND_AUTOPOWER;
    pTask->id = id;
    // Comes last, when state, week, type and run time are in place. If it fails, the result is -1
    // although the task is already filled.
    return KESTSchedTaskNextTriggerTimeUpdate(pTask) == 0 ? 0 : -1;
}
