#ifndef KEST_SCHEDULER_SCHED_BACKEND_H
#define KEST_SCHEDULER_SCHED_BACKEND_H

// How the task operations choose their backend.

#include "kestschedbackend.h"

namespace kest::scheduler {

enum class TaskOp { kCreate, kEdit, kGetDefault };

enum class Found {
    kYes,
    kInitFailed,  // the registry could not be filled (logged)
    kNone,        // no backend of the task offers it (logged, 0x2000)
};

// Fills the registry and takes the first backend whose id is the task's
// `backend` and which offers the operation, with its slot.
Found BackendForTask(const KEST_SCHED_TASK *pTask, TaskOp op, const KEST_SCHED_BACKEND **ppBackend,
                     int *pSlot);

// The operation's name in messages.
const char *TaskOpName(TaskOp op);

}  // namespace kest::scheduler

#endif
