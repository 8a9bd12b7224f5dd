#include "qlib_proc.h"

#include <cerrno>
#include <unistd.h>

#include "core_clock.h"
#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_log.h"

int QLIBCProcForkNoWaitChild(void)
{
    kest::core::ChildStatusGuard guard;
    pid_t child = fork();
    if (child < 0) {
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    if (child > 0) {
        // Only our own child: waiting for any would steal a sibling's status.
        int status;
        kest::core::WaitChild(child, &status);
        return 1;
    }
    pid_t grandchild = fork();
    if (grandchild < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fork(). errno=[%d/%m]", errno);
        _exit(255);
    }
    if (grandchild > 0) {
        _exit(0);
    }
    kest::core::PrepareChild(false);
    // Gives the caller a head start before the detached work begins.
    kest::core::PauseSeconds(1);
    return 0;
}
