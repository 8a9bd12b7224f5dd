/*
 * Passes the task to its backend's get_default and returns that result unchanged. Unlike
 * KESTSchedTaskCreate, it treats both lookup failures alike: -1, and no hooks are run.
 */
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_backend.h"

int KESTSchedTaskGetDefault(KEST_SCHED_TASK *pTask)
{
    using kest::scheduler::Found;
    using kest::scheduler::TaskOp;
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    const KEST_SCHED_BACKEND *backend = nullptr;
    int slot = 0;
    if (kest::scheduler::BackendForTask(pTask, TaskOp::kGetDefault, &backend, &slot) != Found::kYes) {
        return -1;
    }
    int result = backend->get_default(pTask);
    // The slot logged here is the backend's place in the registry, not its id.
    if (result < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to %s for backend [%ld] id:[%ld] " QLIB_ERR_FMT,
                 "get_default", static_cast<long>(slot), static_cast<long>(pTask->id), QLIB_ERR_ARGS);
    }
    return result;
}
