/*
 * Fills a task record for an id: KEST_SCHED_ID_NEW gets the default task, any other id the stored
 * one. Failures of either path come back as -1.
 */
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSchedTaskLoad(int32_t id, KEST_SCHED_TASK *pTask)
{
    // Ids below -1 are refused before any backend is asked.
    QLIB_ARG_CHECK(-1 <= id, id, -1);
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    if (id == KEST_SCHED_ID_NEW) {
        if (KESTSchedTaskGetDefault(pTask) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d get default task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (KESTSchedTaskGetById(id, pTask) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get task failed. [%ld] " QLIB_ERR_FMT, static_cast<long>(id),
                 QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
