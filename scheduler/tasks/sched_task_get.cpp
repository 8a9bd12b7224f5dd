/*
 * Looks a task up by asking the registered backends in order until one has it. A backend's 1 ends
 * the search with success, a negative answer ends it with -1, and other answers pass the id on to
 * the next backend.
 */
#include <syslog.h>

#include "kestschedbackend.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSchedTaskGetById(int32_t id, KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(NULL != pTask, 0, -1);
    if (sched_backend_init() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Init backend failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    const KEST_SCHED_BACKEND_REGISTRY *registry = sched_backend_registry();
    for (int i = 0; i < registry->count; ++i) {
        const KEST_SCHED_BACKEND &backend = registry->backends[i];
        // A backend without is_id is asked about any id; only a 0 from is_id rules it out.
        if ((backend.is_id != nullptr && backend.is_id(id) == 0) || backend.get_by_id == nullptr) {
            continue;
        }
        int found = backend.get_by_id(id, pTask);
        if (found < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get_by_id for backend [%d] id:[%ld] " QLIB_ERR_FMT,
                     i, static_cast<long>(id), QLIB_ERR_ARGS);
            return -1;
        }
        if (found == 1) {
            return 0;
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d No %s backend is found for task [%ld] ", "get_by_id",
             static_cast<long>(id));
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    return -1;
}
