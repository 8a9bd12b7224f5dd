#ifndef KEST_SCHEDULER_SCHED_LIST_H
#define KEST_SCHEDULER_SCHED_LIST_H

// How a backend's list operation collects its tasks: each kept one at the
// head of a local list, which goes behind the caller's last task at the end.

#include "kestschedbackend.h"

namespace kest::scheduler {

// Puts the task at the head of *pLocal when the filter (if any) keeps it,
// else frees it. Whether it was kept.
bool ListKeep(KEST_SCHED_TASK **pLocal, KEST_SCHED_TASK *pTask, KEST_SCHED_TASK_FILTER filter);
// Appends the local list behind the last task of *pTaskList (or makes it
// the list).
void ListAppend(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK *pLocal);

}  // namespace kest::scheduler

#endif
