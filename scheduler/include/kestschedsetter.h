/*
 * Declares the calls that change one field of a task record in memory. They take the record as an
 * opaque pointer, so field widths and value rules stay with the setters. A change reaches the
 * backend's stored task only when the caller passes the record to KESTSchedTaskSave.
 */
#ifndef KEST_SCHEDULER_KESTSCHEDSETTER_H
#define KEST_SCHEDULER_KESTSCHEDSETTER_H

// Setters of the task record: (task, value), 0 or -1 (QLIB_ERR_BAD_PARAMETER for a null
// argument, logged with its condition). Numbers are stored as given, flags
// as 1 for exactly 1 and 0 for anything else, texts cut to their field.

#include <stdint.h>

#include "qlib_defs.h"

// Repeats the typedef of kestsched.h, which includes this header at its end, so that the
// prototypes also compile when this header is included alone.
typedef struct KEST_SCHED_TASK KEST_SCHED_TASK;

QLIB_BEGIN_DECLS

int KESTSchedTaskSetBackend(KEST_SCHED_TASK *pTask, int32_t value);
// The id decides what a later save does: -1 creates a task, another value edits the stored task of
// that id.
int KESTSchedTaskSetId(KEST_SCHED_TASK *pTask, int32_t value);
int KESTSchedTaskSetOwner(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetStartYear(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetStartMonth(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetStartDay(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetRunHour(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetRunMin(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetRepeatHour(KEST_SCHED_TASK *pTask, uint32_t value);
int KESTSchedTaskSetLastWorkHour(KEST_SCHED_TASK *pTask, uint32_t value);

// Pass a real 0 or 1: a masked bit such as 4 would be stored as 0.
int KESTSchedTaskSetSimpleEditForm(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetListable(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanEditName(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanEditOwner(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanRunAppSameTime(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanRunTaskSameTime(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanRunFromUI(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanDeleteFromUI(KEST_SCHED_TASK *pTask, int value);
int KESTSchedTaskSetCanEditFromUI(KEST_SCHED_TASK *pTask, int value);

// State "enabled" for 1, "disabled" for anything else.
int KESTSchedTaskSetEnabled(KEST_SCHED_TASK *pTask, int value);

// The five type setters write the same field, so the last call wins.
int KESTSchedTaskSetTypeOnce(KEST_SCHED_TASK *pTask);
int KESTSchedTaskSetTypeDaily(KEST_SCHED_TASK *pTask);
int KESTSchedTaskSetTypeWeekly(KEST_SCHED_TASK *pTask);
int KESTSchedTaskSetTypeMonthly(KEST_SCHED_TASK *pTask);
int KESTSchedTaskSetTypeYearly(KEST_SCHED_TASK *pTask);

int KESTSchedTaskSetName(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetEditForm(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetEditDialog(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetApp(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetAppName(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetAppArgs(KEST_SCHED_TASK *pTask, const char *szVal);
int KESTSchedTaskSetAction(KEST_SCHED_TASK *pTask, const char *szVal);
// Seven digits, Sunday first: "0111110" means Monday to Friday.
int KESTSchedTaskSetWeek(KEST_SCHED_TASK *pTask, const char *szVal);
// The field holds 16383 characters, but a save refuses more than 12285: those make 16380 of
// base64, one more makes 16384.
int KESTSchedTaskSetCmd(KEST_SCHED_TASK *pTask, const char *szVal);

QLIB_END_DECLS

#endif
