#ifndef KEST_SCHEDULER_SCHED_RUN_H
#define KEST_SCHEDULER_SCHED_RUN_H

// What a run of a task's command reports.

#include "program_run.h"

namespace kest::scheduler {

// The status code of how the shell line ended; the signal number or exit
// status as text into the comment where the code names one. A shell that
// could not be started is KEST_SCHED_RUN_NO_SHELL.
int RunStatus(const kest::core::RunEnding &ending, char *szComment, int cbComment);

// Runs the system's own shell line (a task's command as its owner stored it)
// with the caller's standard input, output and error, and reports its end.
int RunLine(const char *line, char *szComment, int cbComment);

}  // namespace kest::scheduler

#endif
