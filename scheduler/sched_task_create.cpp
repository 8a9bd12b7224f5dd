/*
 * Creates a task through the first backend that matches it and offers creation, and returns that
 * backend's result. When there is no such backend, the plugin hooks are still run, with a result
 * of -1. A registry that could not be filled ends the call without them.
 */
#include <cstdlib>
#include <syslog.h>

#include "kestsched.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_backend.h"

namespace {

// Tells the hooks that nobody could take the task.
void CreateRefusedHook(const KEST_SCHED_TASK *pTask)
{
    // The hooks are a best effort: if memory runs out they are skipped, and the caller gets -1
    // either way.
    auto *run = static_cast<KEST_SCHED_TASK_PLUGIN *>(calloc(1, sizeof(KEST_SCHED_TASK_PLUGIN)));
    if (run == nullptr) {
        return;
    }
    KESTSchedTaskPluginInit(run, "task_create", nullptr, pTask);
    run->result = -1;
    if (KESTSchedTaskPluginRun(QLIB_PLUGIN_ACTION_POST, run) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute task plugin (POST)");
    }
    KESTSchedTaskPluginExit(run);
    free(run);
}

}  // namespace

int KESTSchedTaskCreate(KEST_SCHED_TASK *pTask)
{
    using kest::scheduler::Found;
    using kest::scheduler::TaskOp;
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    const KEST_SCHED_BACKEND *backend = nullptr;
    int slot = 0;
    Found found = kest::scheduler::BackendForTask(pTask, TaskOp::kCreate, &backend, &slot);
    if (found == Found::kInitFailed) {
        return -1;
    }
    if (found == Found::kNone) {
        // The hook runner keeps the error state: the caller sees 0x2000.
        CreateRefusedHook(pTask);
        return -1;
    }
    int result = backend->create(pTask);
    // Only a negative result is logged; whatever the backend returned goes to the caller
    // unchanged.
    if (result < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to %s for backend [%ld] id:[%ld] " QLIB_ERR_FMT, "create",
                 static_cast<long>(slot), static_cast<long>(pTask->id), QLIB_ERR_ARGS);
    }
    return result;
}
