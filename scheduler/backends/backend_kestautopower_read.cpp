// The auto-power backend's tasks, read from the schedule file.

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

#include "tasks/sched_list.h"
#include "backend_kestautopower.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The configuration is read one kind at a time, so kestautopower_list makes one pass for each
// value here.
constexpr int kKinds[] = {KEST_POWER_SCHED_ON, KEST_POWER_SCHED_OFF};

// The task of entry j of a kind, as the list shows it; null (logged) when it
// cannot be made.
KEST_SCHED_TASK *ListedTask(const KEST_POWER_SCHED &entry, int kind, int j)
{
    // Zeroed, so fields that neither the defaults nor the entry set are 0. The caller owns the
    // record on success.
    auto *task = static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK)));
    if (task == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d malloc KEST_SCHED_TASK failed.");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Stays false on every failing branch below, so one free covers them all.
    bool ok = false;
    if (kestautopower_get_default(task) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get default failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
    } else if ((task->id = kestautopower_get_from_psched(&entry, kind)) == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d kestautopower_get_from_psched failed.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    } else {
        // Replaces the default name. The number is the entry's place within its kind, counted from
        // 0, so it shifts when an earlier entry is removed.
        snprintf(task->szName, sizeof task->szName, "Power%s task %d",
                 kind == KEST_POWER_SCHED_ON ? "On" : "Off", j);
        ok = kestautopower_task_from_psched(task, &entry, kind) == 0;
        if (!ok) {
            QLIB_LOG(LOG_ERR, "%s:%d Get task from Power schedule failed. ");
        }
    }
    if (!ok) {
        free(task);
        return nullptr;
    }
    return task;
}

}  // namespace

int kestautopower_list(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK_FILTER filter)
{
    QLIB_ARG_CHECK(NULL != pTaskList, 0, -1);
    // Tasks gather on a private list first, so a failure halfway leaves the caller's list
    // untouched.
    KEST_SCHED_TASK *local = nullptr;
    int kept = 0;
    for (int kind : kKinds) {
        KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
        int n = KESTAutoPowerConfGet(kind, KEST_POWER_SCHED_MAX, entries);
        if (n < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Get auto poweron conf failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            // A failure in the second kind also drops the tasks gathered from the first: the
            // caller gets both kinds or none.
            KESTSchedTaskListFree(&local);
            return -1;
        }
        for (int j = 0; j < n; ++j) {
            KEST_SCHED_TASK *task = ListedTask(entries[j], kind, j);
            if (task == nullptr) {
                KESTSchedTaskListFree(&local);
                return -1;
            }
            // Only tasks that the filter keeps are counted.
            kept += kest::scheduler::ListKeep(&local, task, filter) ? 1 : 0;
        }
    }
    kest::scheduler::ListAppend(pTaskList, local);
    return kept;
}

int kestautopower_get_by_id(int32_t id, KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    // Set before the id is examined, so this field changes even when the result is 0 or -1.
    pTask->backend = KEST_SCHED_BACKEND_AUTOPOWER;
    KEST_POWER_SCHED wanted;
    int kind = 0;
    // The id yields the whole content and the kind to search. The file is then read only to learn
    // whether such an entry exists, and where.
    if (kestautopower_id_to_psched(id, &wanted, &kind) == 0) {
        return 0;
    }
    KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
    int n = KESTAutoPowerConfGet(kind, KEST_POWER_SCHED_MAX, entries);
    if (n < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get auto poweron conf failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int i = 0;
    // Entries are compared by their encoded id, which covers every field at once. One that cannot
    // be encoded gives -1 and matches nothing, because an id that decoded is never negative.
    while (i < n && kestautopower_get_from_psched(&entries[i], kind) != id) {
        ++i;
    }
    // Also the way out for a kind without entries.
    if (i == n) {
        return 0;
    }
    // The defaults must go in before the name and id below, which they would otherwise overwrite
    // with "Power" and -1.
    if (kestautopower_get_default(pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get default failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // With several equal entries, the number is the place of the first.
    snprintf(pTask->szName, sizeof pTask->szName, "Power%s %d",
             kind == KEST_POWER_SCHED_ON ? "on" : "off", i);
    pTask->id = id;
    if (kestautopower_task_from_psched(pTask, &wanted, kind) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get task from Power schedule failed. id:[%ld]",
                 static_cast<long>(id));
        return -1;
    }
    if (KESTSchedTaskNextTriggerTimeUpdate(pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to obtain next trigger time. id:[%ld]. " QLIB_ERR_FMT,
                 static_cast<long>(id), QLIB_ERR_ARGS);
        return -1;
    }
    return 1;
}
