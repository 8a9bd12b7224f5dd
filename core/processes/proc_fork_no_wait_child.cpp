#include "qlib_proc.h"

#include "core_clock.h"
#include "proc_child.h"
#include "qlib_err.h"

int QLIBCProcForkNoWaitChild(void)
{
    int forked = kest::core::DetachedFork();
    if (forked < 0) {
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    if (forked == 0) {
        kest::core::PrepareChild(false);
        // Gives the caller a head start before the detached work begins.
        kest::core::PauseSeconds(1);
    }
    return forked;
}
