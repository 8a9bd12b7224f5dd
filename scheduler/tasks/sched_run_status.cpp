/*
 * Turns the way a shell line ended into a status code plus a number as text, and runs such lines.
 */
#include <cstdio>
#include <sys/wait.h>

#include "kestschedbackend.h"
#include "sched_run.h"

namespace kest::scheduler {

int RunStatus(const kest::core::RunEnding &ending, char *szComment, int cbComment)
{
    if (!ending.started) {
        return KEST_SCHED_RUN_NO_SHELL;
    }
    // A wait status of 0 is a normal exit with 0; the comment buffer is not written here, nor when
    // no shell started.
    if (ending.status == 0) {
        return KEST_SCHED_RUN_OK;
    }
    if (WIFSIGNALED(ending.status)) {
        snprintf(szComment, static_cast<size_t>(cbComment), "%d", WTERMSIG(ending.status));
        return KEST_SCHED_RUN_SIGNALED;
    }
    // On Linux a wait status of 256 means exit status 1 and puts "1" into the comment, while 9
    // means signal 9 and is handled above.
    snprintf(szComment, static_cast<size_t>(cbComment), "%d", WEXITSTATUS(ending.status));
    return KEST_SCHED_RUN_EXIT_STATUS;
}

int RunLine(const char *line, char *szComment, int cbComment)
{
    // A task's output goes where the runner's goes, as it always did.
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    return RunStatus(kest::core::RunShellLine(line, options), szComment, cbComment);
}

}  // namespace kest::scheduler
