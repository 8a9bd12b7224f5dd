/*
 * Edits a stored task between two runs of its add-on hooks. The stored record is read first, so
 * the scripts can be shown the old task beside the new one. Then the PRE hooks run, the backend
 * makes the change, and the POST hooks run with its result.
 */
#include <cstdlib>
#include <syslog.h>

#include "kestsched.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_backend.h"

int KESTSchedTaskEdit(KEST_SCHED_TASK *pTask)
{
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    // The hook context keeps this pointer and no copy, so the record has to live until the POST
    // run is over.
    kest::base::MallocPtr<KEST_SCHED_TASK> stored(
        static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK))));
    if (stored == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KESTSchedTaskGetById(pTask->id, stored.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d get task failed. id:[%ld] " QLIB_ERR_FMT,
                 static_cast<long>(pTask->id), QLIB_ERR_ARGS);
        return -1;
    }

    auto *run = static_cast<KEST_SCHED_TASK_PLUGIN *>(calloc(1, sizeof(KEST_SCHED_TASK_PLUGIN)));
    int result = -1;
    // A hook that cannot start stops the edit: the scripts must see every change.
    if (run != nullptr && KESTSchedTaskPluginInit(run, "task_edit", stored.get(), pTask) == 0) {
        // Unlike a failed init, a failed PRE run is only logged and the edit goes on.
        if (KESTSchedTaskPluginRun(QLIB_PLUGIN_ACTION_PRE, run) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute task plugin (PRE)");
        }
        kest::scheduler::Found found;
        result = kest::scheduler::TaskBackendCall(pTask, kest::scheduler::TaskOp::kEdit, &found);
    }
    if (run != nullptr) {
        // Each run sends the result anew: PRE sees the 0 left by init, POST sees this value.
        run->result = result;
        if (KESTSchedTaskPluginRun(QLIB_PLUGIN_ACTION_POST, run) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute task plugin (POST)");
        }
        KESTSchedTaskPluginExit(run);
        free(run);
    } else {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
    }
    return result;
}
