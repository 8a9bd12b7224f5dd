#ifndef KEST_SCHEDULER_SCHED_RUN_H
#define KEST_SCHEDULER_SCHED_RUN_H

// What a run of a task's command reports.

namespace kest::scheduler {

// The status code of system()'s result; the signal number or exit status
// as text into the comment where the code names one.
int RunStatus(int status, char *szComment, int cbComment);

}  // namespace kest::scheduler

#endif
