#ifndef KEST_SCHEDULER_BACKEND_KESTAUTOPOWER_H
#define KEST_SCHEDULER_BACKEND_KESTAUTOPOWER_H

// The auto-power backend ("kestautopower", id -3): the entries of the power
// schedule as tasks. It stores nothing of its own: every task is a view of
// one entry of the schedule file, and a task's id encodes its entry whole:
//   base + enabled * 10000000 + mask * 10000 + hour * 100 + minute,
// base 60000000 for a power-on entry, 80000000 for a power-off one, so the
// first digit is 6 (on, disabled), 7 (on, enabled), 8 (off, disabled) or 9
// (off, enabled). Entries of one kind with the same content are one task.
// After every change the schedule is applied: the power-on entries to the
// hardware, the enabled power-off entries as crontab lines running the
// power-off feasibility check.

#include "kestautopower.h"
#include "kestschedbackend.h"

int kestautopower_init(const char *szName, KEST_SCHED_BACKEND *pBackend);

// Non-zero when the id decodes as an entry's.
int kestautopower_is_power_id(int32_t id);
int kestautopower_get_default(KEST_SCHED_TASK *pTask);

// The id of an entry of a kind (KEST_POWER_SCHED_ON or _OFF), or -1 for a
// null entry, another kind, or fields the id cannot carry.
int32_t kestautopower_get_from_psched(const KEST_POWER_SCHED *psched, int kind);
// 1 with the entry and kind of the id (either output may be null), or 0
// when the id is not a power id.
int kestautopower_id_to_psched(int32_t id, KEST_POWER_SCHED *pSched, int *pKind);

// The entry of a task: enabled from its state, the mask from its week, its
// run time. A run hour above 23 or run minute above 59 is refused (QLIB_ERR_BAD_PARAMETER).
// 0 or -1.
int kestautopower_task_to_psched(KEST_POWER_SCHED *pSched, const KEST_SCHED_TASK *pTask);
// The task view of an entry of a kind over the task's fields (the rest stay
// as they are), with its id and next trigger time. 0 or -1.
int kestautopower_task_from_psched(KEST_SCHED_TASK *pTask, const KEST_POWER_SCHED *psched,
                                   int kind);

// The tasks of every entry, power-on first, appended to the list; with a
// filter only those it keeps. Their number, or -1.
int kestautopower_list(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK_FILTER filter);
// 1 with the task of the id's entry, 0 when there is none, or -1.
int kestautopower_get_by_id(int32_t id, KEST_SCHED_TASK *pTask);
// Stores the task as the entry of the id (replaced, or added to the id's
// kind), or removes that entry (pTask null): 1, 0 when there is nothing to
// do (no power id; no entry to remove), or -1. A 101st entry of a kind is
// refused (QLIB_ERR_BUFFER_TOO_SMALL).
int kestautopower_set(int32_t id, const KEST_SCHED_TASK *pTask);
// Creates the entry of a task whose app args are "poweron" or "poweroff";
// the task takes its id. An enabled power-off task needs a day (QLIB_ERR_BAD_PARAMETER).
int kestautopower_create(KEST_SCHED_TASK *pTask);
// Stores the task's content as the entry of its id (whose id then changes;
// the record keeps the old one). 0 or -1 (QLIB_ERR_NOT_FOUND for no power id).
int kestautopower_edit(KEST_SCHED_TASK *pTask);
// 1 removed, 0 no such entry, or -1.
int kestautopower_delete(int32_t id);
// Runs the feasibility check of a power-off task; a power-on task runs
// nothing (status 3). 0 or -1.
int kestautopower_run(KEST_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
// Applies the whole schedule to the hardware and the crontab. 0 or -1.
int kestautopower_sync(void);

#endif
