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
    QLIB_ARG_CHECK(((void *)0) != pTask, 0, -1);
    Found found = Found::kYes;
    int result = kest::scheduler::TaskBackendCall(pTask, kest::scheduler::TaskOp::kCreate, &found);
    if (found == Found::kNone) {
        // The hook runner keeps the error state: the caller sees QLIB_ERR_NOT_FOUND.
        CreateRefusedHook(pTask);
    }
    return result;
}
