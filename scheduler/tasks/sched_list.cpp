/*
 * Collects tasks by pushing each kept one at the head, so a local list runs from newest to oldest,
 * and then joins it to the caller's list in one step.
 */
#include <cstdlib>

#include "sched_list.h"

namespace kest::scheduler {

bool ListKeep(KEST_SCHED_TASK **pLocal, KEST_SCHED_TASK *pTask, KEST_SCHED_TASK_FILTER filter)
{
    // A rejected task is gone after this call, so the caller must not touch it when the result is
    // false.
    if (filter != nullptr && filter(pTask) == 0) {
        free(pTask);
        return false;
    }
    pTask->next = *pLocal;
    *pLocal = pTask;
    return true;
}

void ListAppend(KEST_SCHED_TASK **pTaskList, KEST_SCHED_TASK *pLocal)
{
    if (pLocal == nullptr) {
        return;
    }
    // Walking the links instead of the nodes lets an empty caller's list take the same path.
    KEST_SCHED_TASK **end = pTaskList;
    while (*end != nullptr) {
        end = &(*end)->next;
    }
    *end = pLocal;
}

}  // namespace kest::scheduler
