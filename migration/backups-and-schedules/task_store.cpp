/*
 * Saves a new task and, when the save reports failure, finds out by loading its id back whether it
 * was stored all the same.
 */
#include "task_store.h"

#include "err_keeper.h"
#include "qlib_err.h"

namespace kest::migration {

bool NewTaskStored(KEST_SCHED_TASK *pTask)
{
    if (KESTSchedTaskSave(pTask) == 0) {
        return true;
    }
    int32_t id = KEST_SCHED_ID_NEW;
    // A task still at KEST_SCHED_ID_NEW has no id to load back.
    if (KESTSchedTaskGetId(&id, pTask) != 0 || id == KEST_SCHED_ID_NEW) {
        return false;
    }
    // The save's error state is what its caller logs.
    kest::core::ErrKeeper keep;
    KEST_SCHED_TASK *stored = KESTSchedTaskAlloc();
    bool found = stored != nullptr && KESTSchedTaskLoad(id, stored) == 0;
    KESTSchedTaskFree(stored);
    return found;
}

}  // namespace kest::migration
