#ifndef KEST_SCHEDULER_SCHED_PARM_H
#define KEST_SCHEDULER_SCHED_PARM_H

// The parameter table (parm_table): every field of a task with its section
// key, default and converters, built for one task at a time. The
// conversions, the backends' default tasks and the list sort all walk it.

#include <cstring>
#include <initializer_list>
#include <utility>

#include "kestsched.h"
#include "qlib_szhash.h"

namespace kest::scheduler {

// Row positions, as messages count them.
enum ParmRow {
    kRowId = 0,
    kRowBackend = 1,
    kRowOwner = 11,
    kRowName = 19,
    kRowCmd = 27,
    kRowNextTriggerTime = 28,
    kRowState = 29,
    kRowType = 30,
    kParmRows = 31,
};

extern const KEST_SCHED_ENUM kStateNames[];
extern const KEST_SCHED_ENUM kTypeNames[];

struct ParmTable {
    KEST_SCHED_PARM rows[kParmRows + 1];  // the last one has no key
};

// The rows for this task; `field` points into it.
ParmTable ParmTableFor(KEST_SCHED_TASK *pTask);

// Fills the task from a section's pairs row by row: absent keys take their
// defaults (a required one fails, logged, without an error code), unknown
// enumeration names leave their field. The command is base64-decoded only
// with decodeCmd: the backends' default tasks hold it as plain text. 0 or -1.
int TaskFillFromHash(KEST_SCHED_TASK *pTask, const QLIBSZHASH *pHash, bool decodeCmd);

// A backend's default task: these pairs, every other row at its default,
// the command as plain text. 0 or -1 (logged).
int DefaultTaskFill(KEST_SCHED_TASK *pTask,
                    std::initializer_list<std::pair<const char *, const char *>> pairs);

// Whether the task's `week` makes the weekday (0 Sunday to 6) a run day:
// every character but '0' does, and so does a missing one (a shorter week).
inline bool WeekHasDay(const KEST_SCHED_TASK *pTask, unsigned weekday)
{
    return strnlen(pTask->szWeek, sizeof pTask->szWeek) <= weekday || pTask->szWeek[weekday] != '0';
}

}  // namespace kest::scheduler

#endif
