/*
 * Sorts a result of system() into one of four codes. The whole values 0 and -1 are tested before
 * the wait macros take the rest apart, and for those two the comment buffer is left untouched.
 */
#include <cstdio>
#include <sys/wait.h>

#include "kestschedbackend.h"
#include "sched_run.h"

namespace kest::scheduler {

int RunStatus(int status, char *szComment, int cbComment)
{
    if (status == 0) {
        return KEST_SCHED_RUN_OK;
    }
    if (status == -1) {
        return KEST_SCHED_RUN_NO_SHELL;
    }
    if (WIFSIGNALED(status)) {
        snprintf(szComment, static_cast<size_t>(cbComment), "%d", WTERMSIG(status));
        return KEST_SCHED_RUN_SIGNALED;
    }
    // A status of 0x0300 gives the text "3".
    snprintf(szComment, static_cast<size_t>(cbComment), "%d", WEXITSTATUS(status));
    return KEST_SCHED_RUN_EXIT_STATUS;
}

}  // namespace kest::scheduler
