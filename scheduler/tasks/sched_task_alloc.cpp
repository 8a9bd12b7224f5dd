/*
 * Creates a zeroed task filled with its backend's defaults, and frees it; a task from
 * KESTSchedTaskAlloc belongs to the caller.
 */
#include <cstdlib>
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"

KEST_SCHED_TASK *KESTSchedTaskAlloc(void)
{
    auto *pTask = static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK)));
    if (pTask == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Allocate KEST_SCHED_TASK failed. %m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Must come before the defaults are asked for, because the task's backend decides who supplies
    // them.
    pTask->backend = KEST_SCHED_BACKEND_SCHEDULE;
    if (KESTSchedTaskGetDefault(pTask) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Init task to default failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        free(pTask);
        return nullptr;
    }
    return pTask;
}

int KESTSchedTaskFree(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    free(pTask);
    return 0;
}
