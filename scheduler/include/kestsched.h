#ifndef KEST_SCHEDULER_KESTSCHED_H
#define KEST_SCHEDULER_KESTSCHED_H

// The task scheduler: one record for a scheduled task, kept by a backend
// (the schedule backend's tasks are run by crond, the auto-power backend's
// are views of the power schedule), read and written only through the
// allocation, accessor (kestschedsetter.h, kestschedgetter.h) and operation
// functions. Callers allocate, load by id (or -1 for the backend's default
// task), change fields through the setters, save and free.
//
// Tasks are stored as sections of key=value lines, converted through one
// parameter table; the command travels as base64 there.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szhash.h"

// Backend ids (the task's `backend`).
#define KEST_SCHED_BACKEND_SCHEDULE (-2)
#define KEST_SCHED_BACKEND_AUTOPOWER (-3)

// A task never saved.
#define KEST_SCHED_ID_NEW (-1)

// States.
#define KEST_SCHED_STATE_DISABLED 0
#define KEST_SCHED_STATE_ENABLED 1
#define KEST_SCHED_STATE_NOT_EXISTED 2  // a backend's answer for an id it does not hold

// Types.
#define KEST_SCHED_TYPE_ONCE 0
#define KEST_SCHED_TYPE_DAILY 1
#define KEST_SCHED_TYPE_WEEKLY 2
#define KEST_SCHED_TYPE_MONTHLY 3
#define KEST_SCHED_TYPE_YEARLY 4

// Field widths, terminator included.
#define KEST_SCHED_NAME_SIZE 4096
#define KEST_SCHED_TEXT_SIZE 1024  // next trigger time, edit dialog and form, app, app name, action
#define KEST_SCHED_WEEK_SIZE 8     // seven '0'/'1', Sunday first
#define KEST_SCHED_APP_ARGS_SIZE 8192
#define KEST_SCHED_CMD_SIZE 16384

// The longest command a section can carry: its base64 must stay within the
// 16383 characters that reading a section keeps.
#define KEST_SCHED_CMD_MAX 12285

// One task, allocated zeroed in one piece; texts are terminated arrays.
typedef struct KEST_SCHED_TASK {
    struct KEST_SCHED_TASK *next;  // the list link, null at the end
    int32_t backend;
    int32_t id;
    uint32_t owner;
    char szName[KEST_SCHED_NAME_SIZE];
    char szNextTriggerTime[KEST_SCHED_TEXT_SIZE];  // computed, never stored
    int32_t state;
    int32_t type;
    char szWeek[KEST_SCHED_WEEK_SIZE];
    uint32_t startYear;
    uint32_t startMonth;
    uint32_t startDay;
    uint32_t runHour;
    uint32_t runMin;
    uint32_t repeatHour;    // hours between runs of a day; 0 runs once
    uint32_t lastWorkHour;  // the last hour a repeated run may start
    char szEditDialog[KEST_SCHED_TEXT_SIZE];
    char szEditForm[KEST_SCHED_TEXT_SIZE];
    // The user-interface flags, each exactly 0 or 1.
    int32_t fSimpleEditForm;
    int32_t fListable;
    int32_t fCanEditName;
    int32_t fCanEditOwner;
    int32_t fCanRunAppSameTime;
    int32_t fCanRunTaskSameTime;
    int32_t fCanRunFromUI;
    int32_t fCanDeleteFromUI;
    int32_t fCanEditFromUI;
    char szApp[KEST_SCHED_TEXT_SIZE];
    char szAppName[KEST_SCHED_TEXT_SIZE];
    char szAppArgs[KEST_SCHED_APP_ARGS_SIZE];
    char szAction[KEST_SCHED_TEXT_SIZE];
    char szCmd[KEST_SCHED_CMD_SIZE];  // plain text here
} KEST_SCHED_TASK;

#ifdef __cplusplus
// The link is a pointer (4 bytes on the target); everything after it has
// the same offsets from `backend` on every host.
#define KEST_SCHED_TASK_AT(field) \
    (offsetof(KEST_SCHED_TASK, field) - offsetof(KEST_SCHED_TASK, backend))
static_assert(offsetof(KEST_SCHED_TASK, backend) == sizeof(void *), "the link comes first");
static_assert(KEST_SCHED_TASK_AT(owner) == 8 && KEST_SCHED_TASK_AT(szName) == 12 &&
                  KEST_SCHED_TASK_AT(szNextTriggerTime) == 4108 &&
                  KEST_SCHED_TASK_AT(state) == 5132 && KEST_SCHED_TASK_AT(szWeek) == 5140 &&
                  KEST_SCHED_TASK_AT(startYear) == 5148 &&
                  KEST_SCHED_TASK_AT(lastWorkHour) == 5172 &&
                  KEST_SCHED_TASK_AT(szEditDialog) == 5176 &&
                  KEST_SCHED_TASK_AT(szEditForm) == 6200 &&
                  KEST_SCHED_TASK_AT(fSimpleEditForm) == 7224 &&
                  KEST_SCHED_TASK_AT(fCanEditFromUI) == 7256 && KEST_SCHED_TASK_AT(szApp) == 7260 &&
                  KEST_SCHED_TASK_AT(szAppName) == 8284 && KEST_SCHED_TASK_AT(szAppArgs) == 9308 &&
                  KEST_SCHED_TASK_AT(szAction) == 17500 && KEST_SCHED_TASK_AT(szCmd) == 18524,
              "fields in their stored order and widths");
#undef KEST_SCHED_TASK_AT
#endif

// A value of an enumerated field and its name; a list ends with {-1, null}.
typedef struct KEST_SCHED_ENUM {
    int32_t value;
    const char *name;
} KEST_SCHED_ENUM;

// A row of the parameter table (parm_table): a field of one task, its key in
// a section and how it converts. Text and enumerated rows have no
// converters.
typedef struct KEST_SCHED_PARM {
    const char *key;           // null ends the table
    int converted;             // 0: the conversions skip the row
    int required;              // 1: a section without the key does not convert
    const char *defaultValue;  // taken when the key is absent
    void *field;               // in the task the table was built for
    int size;                  // of a text field, else 0
    const KEST_SCHED_ENUM *enumeration;
    int (*ToHashStr)(void *private_data, char *str, int size);
    int (*fnFromHashStr)(void *private_data, const char *str);
    int (*compare)(const void *a, const void *b);  // two fields: -1, 0 or 1
} KEST_SCHED_PARM;

// The scheduler's date: local time, weekday 0 = Sunday.
typedef struct KEST_SCHED_DATE {
    uint32_t year;   // four digits
    uint32_t month;  // 1-12
    uint32_t day;    // 1-31
    uint32_t weekday;
    uint32_t hour;
    uint32_t minute;
} KEST_SCHED_DATE;

#ifdef __cplusplus
static_assert(sizeof(KEST_SCHED_DATE) == 24 && offsetof(KEST_SCHED_DATE, weekday) == 12,
              "six words in their stored order");
#endif

QLIB_BEGIN_DECLS

// ---- Records ----

// A new task of the schedule backend holding its default task, or null.
KEST_SCHED_TASK *KESTSchedTaskAlloc(void);
// Frees one record (not the rest of its list). 0 or -1.
int KESTSchedTaskFree(KEST_SCHED_TASK *pTask);
// Frees every task of the list and nulls the head. 0, or -1 (QLIB_ERR_BAD_PARAMETER) without
// the head's address.
int KESTSchedTaskListFree(KEST_SCHED_TASK **ppList);

// ---- Operations (0 or -1 unless said) ----

// Creates a task whose id is -1, else edits the stored task of its id.
int KESTSchedTaskSave(KEST_SCHED_TASK *pTask);
// Id -1: the default task of the task's backend; else the stored task.
int KESTSchedTaskLoad(int32_t id, KEST_SCHED_TASK *pTask);
// The backend's result (not below 0 on success); on success the task holds
// its new id.
int KESTSchedTaskCreate(KEST_SCHED_TASK *pTask);
// Runs the "task_edit" hooks around the backend's edit; the backend's result.
int KESTSchedTaskEdit(KEST_SCHED_TASK *pTask);
int KESTSchedTaskGetDefault(KEST_SCHED_TASK *pTask);
// 0 when a backend holds the id (the task is filled), else -1 (QLIB_ERR_NOT_FOUND when
// none does).
int KESTSchedTaskGetById(int32_t id, KEST_SCHED_TASK *pTask);

// ---- Sections ----

// Replaces the hash's pairs by the task's section: the 29 converted keys,
// the command in base64, line feeds in values as blanks. A command longer
// than KEST_SCHED_CMD_MAX is refused (QLIB_ERR_BUFFER_TOO_SMALL). 0 or -1.
int KESTSchedTaskConvertToHash(PQLIBSZHASH *ppHash, const KEST_SCHED_TASK *pTask);
// Fills the converted fields from a section's pairs; backend, next trigger
// time and link stay. 0 or -1.
int KESTSchedTaskConvertFromHash(KEST_SCHED_TASK *pTask, const QLIBSZHASH *pHash);
// The name of a value, or null (QLIB_ERR_NOT_FOUND).
const char *KESTSchedEnumNameGet(const KEST_SCHED_ENUM *enum_list, int32_t value);
// The value of a name (byte for byte), or -1 (QLIB_ERR_NOT_FOUND).
int32_t KESTSchedEnumValueGet(const KEST_SCHED_ENUM *enum_list, const char *szName);

// ---- Lists ----

// Sorts the list by the field of a parameter-table key, ascending with
// order 1, else descending (the exact reverse). The head may change. 0, or
// -1 (a key of no row sets no error).
int KESTSchedTaskListSort(KEST_SCHED_TASK **pTaskList, const char *szKey, int order);
// The same by the row's position in the table.
int sched_task_list_sort_by_parm(KEST_SCHED_TASK **pTaskList, int row, int order);

// ---- Dates ----

// Writes the next run into the next trigger time as "%04u-%02u-%02u
// %02u:%02u", or "N/A" when the task will not run again. 0 or -1.
int KESTSchedTaskNextTriggerTimeUpdate(KEST_SCHED_TASK *pTask);
// Now, as local time. 0 or -1.
int KESTSchedDateToday(KEST_SCHED_DATE *pDate);
// -1, 0 or 1 by year, month and day; -1 also for a bad argument.
int KESTSchedDateCompare(const KEST_SCHED_DATE *pDate1, const KEST_SCHED_DATE *pDate2);
// Carries overflowing fields (day 32, month 13) and fills the weekday. 0 or -1.
int KESTSchedDateNormalize(KEST_SCHED_DATE *pDate);
// "yyyy/m/d" into year, month and day; "h:mm" into hour and minute. 0, or
// -1 (QLIB_ERR_BAD_FORMAT for another form).
int KESTSchedDateParse(const char *szDateOrg, KEST_SCHED_DATE *pDate);
int KESTSchedTimeParse(const char *szTimeOrg, KEST_SCHED_DATE *pDate);

// ---- Utilities ----

// Comma-separated names to a text of count '0'/'1' (names compared ignoring
// case), and back. Results live in a buffer of each function that the next
// call overwrites; null for bad arguments.
const char *KESTSchedEnumNamesToFlags(const char *szNames, const char *const *names, int count);
const char *KESTSchedEnumFlagsToNames(const char *szFlags, const char *const *names, int count);
// Seeds rand() once per process.
void KESTSchedRandSeed(void);

QLIB_END_DECLS

#include "kestschedgetter.h"
#include "kestschedsetter.h"

#endif
