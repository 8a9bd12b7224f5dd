/*
 * Stores a task, with its id alone deciding how: KEST_SCHED_ID_NEW creates it, any other id edits
 * the existing one. Negative results become -1 and all others 0.
 */
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSchedTaskSave(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    if (pTask->id == KEST_SCHED_ID_NEW) {
        if (KESTSchedTaskCreate(pTask) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Add task failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (KESTSchedTaskEdit(pTask) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Set task failed. [%ld] " QLIB_ERR_FMT,
                 static_cast<long>(pTask->id), QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
