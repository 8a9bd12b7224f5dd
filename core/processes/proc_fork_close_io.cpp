/*
 * Forks with the child's standard streams on /dev/null; the parent gets the pid and has to reap
 * it.
 */
#include "qlib_proc.h"

#include <unistd.h>

#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_log.h"

int QLIBCProcFork(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        kest::core::PrepareChild(false);
    } else if (pid < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fork error, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
    }
    return pid;
}
