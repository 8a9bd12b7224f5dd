#ifndef KEST_SCHEDULER_KESTSCHEDGETTER_H
#define KEST_SCHEDULER_KESTSCHEDGETTER_H

// Getters of the task record, output first: (pVal, task) for numbers,
// flags and tests, (buffer, its size, task) for texts. 0 or -1 (QLIB_ERR_BAD_PARAMETER for
// a null argument or a size of 0, logged with its condition). Flags and
// tests give exactly 0 or 1; texts are cut to the buffer, still 0.

#include <stdint.h>

#include "qlib_defs.h"

typedef struct KEST_SCHED_TASK KEST_SCHED_TASK;

QLIB_BEGIN_DECLS

int KESTSchedTaskGetBackend(int32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetId(int32_t *pVal, const KEST_SCHED_TASK *pTask);
// 1 when the task was never saved (id -1).
int KESTSchedTaskIsNew(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetOwner(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetStartYear(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetStartMonth(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetStartDay(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetRunHour(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetRunMin(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetRepeatHour(uint32_t *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetLastWorkHour(uint32_t *pVal, const KEST_SCHED_TASK *pTask);

int KESTSchedTaskGetSimpleEditForm(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetListable(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanEditName(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanEditOwner(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanRunAppSameTime(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanRunTaskSameTime(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanRunFromUI(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanDeleteFromUI(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCanEditFromUI(int *pVal, const KEST_SCHED_TASK *pTask);

// 1 only for state "enabled" ("NotExisted" gives 0).
int KESTSchedTaskIsEnabled(int *pVal, const KEST_SCHED_TASK *pTask);

int KESTSchedTaskIsTypeOnce(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskIsTypeDaily(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskIsTypeWeekly(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskIsTypeMonthly(int *pVal, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskIsTypeYearly(int *pVal, const KEST_SCHED_TASK *pTask);

int KESTSchedTaskGetName(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetEditForm(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetEditDialog(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetApp(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetAppName(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetAppArgs(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetAction(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetWeek(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetCmd(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetNextTriggerTime(char *szBuf, int cbBuf, const KEST_SCHED_TASK *pTask);

QLIB_END_DECLS

#endif
