#ifndef KEST_SCHEDULER_SCHED_BACKEND_H
#define KEST_SCHEDULER_SCHED_BACKEND_H

// How the task operations choose their backend.

#include "kestschedbackend.h"

namespace kest::scheduler {

enum class TaskOp { kCreate, kEdit, kGetDefault };

enum class Found {
    kYes,
    kInitFailed,  // the registry could not be filled (logged)
    kNone,        // no backend of the task offers it (logged, QLIB_ERR_NOT_FOUND)
};

// Fills the registry and calls the operation of the first backend whose id
// is the task's `backend` and which offers it, logging a failure. The
// backend's result, or -1 when the registry could not be filled or no
// backend offers the operation; *pFound tells which.
int TaskBackendCall(KEST_SCHED_TASK *pTask, TaskOp op, Found *pFound);

}  // namespace kest::scheduler

#endif
