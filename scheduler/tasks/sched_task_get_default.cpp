/*
 * Asks TaskBackendCall for a default task and returns its result, without looking at `found`.
 */
#include "kestsched.h"
#include "qlib_err.h"
#include "sched_backend.h"

int KESTSchedTaskGetDefault(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    kest::scheduler::Found found;
    return kest::scheduler::TaskBackendCall(pTask, kest::scheduler::TaskOp::kGetDefault, &found);
}
