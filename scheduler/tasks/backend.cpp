/*
 * Keeps the table of scheduler backends and sends task operations to them. The one static registry
 * is filled on first use, in the order of kBackends. TaskBackendCall then walks it and calls the
 * first slot that has the task's backend id and offers the operation.
 */
#include <syslog.h>

#include "backends/backend_kestautopower.h"
#include "backends/backend_kestschedule.h"
#include "kestschedbackend.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "sched_backend.h"

namespace {

KEST_SCHED_BACKEND_REGISTRY registry;

// One row per backend; initName serves only the message of a failed init.
struct Registration {
    int32_t id;
    const char *name;
    const char *initName;
    int (*init)(const char *szName, KEST_SCHED_BACKEND *pBackend);
};

// Registration order is slot order.
constexpr Registration kBackends[] = {
    {KEST_SCHED_BACKEND_SCHEDULE, "kestschedule", "kestschedule_init", kestschedule_init},
    {KEST_SCHED_BACKEND_AUTOPOWER, "kestautopower", "kestautopower_init", kestautopower_init},
};

}  // namespace

KEST_SCHED_BACKEND_REGISTRY *sched_backend_registry(void)
{
    return &registry;
}

int sched_backend_init(void)
{
    // fInit is set only once all rows are in. A failed fill puts count back to 0, so the next call
    // starts again from the first slot.
    if (registry.fInit == 1) {
        return 0;
    }
    for (const Registration &backend : kBackends) {
        if (registry.count >= KEST_SCHED_BACKEND_MAX) {
            QLIB_LOG(LOG_ERR, "%s:%d Too many backends");
            registry.count = 0;
            return -1;
        }
        KEST_SCHED_BACKEND *slot = &registry.backends[registry.count];
        *slot = KEST_SCHED_BACKEND{};
        // The slot is cleared and given its id before init runs. An operation that init does not
        // set stays null, which TaskBackendCall takes as not offered.
        slot->id = backend.id;
        if (backend.init(backend.name, slot) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Backend init failed on backends %s.", backend.initName);
            registry.count = 0;
            return -1;
        }
        ++registry.count;
    }
    registry.fInit = 1;
    return 0;
}

namespace kest::scheduler {

namespace {

const char *TaskOpName(TaskOp op)
{
    switch (op) {
    case TaskOp::kCreate:
        return "create";
    case TaskOp::kEdit:
        return "edit";
    case TaskOp::kGetDefault:
        break;
    }
    return "get_default";
}

// Takes a backend and an operation and returns a pointer to a function from KEST_SCHED_TASK * to
// int.
int (*Operation(const KEST_SCHED_BACKEND &backend, TaskOp op))(KEST_SCHED_TASK *)
{
    switch (op) {
    case TaskOp::kCreate:
        return backend.create;
    case TaskOp::kEdit:
        return backend.edit;
    case TaskOp::kGetDefault:
        break;
    }
    return backend.get_default;
}

}  // namespace

// *pFound tells a -1 from the backend itself (kYes) from a -1 because no backend was called. pTask
// is used unchecked, so it must not be null.
int TaskBackendCall(KEST_SCHED_TASK *pTask, TaskOp op, Found *pFound)
{
    if (sched_backend_init() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Init backend failed. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        *pFound = Found::kInitFailed;
        return -1;
    }
    for (int i = 0; i < registry.count; ++i) {
        const KEST_SCHED_BACKEND &backend = registry.backends[i];
        auto operation = Operation(backend, op);
        // A matching id is not enough: a slot without the operation is passed over, and a later
        // one with the same id may still take the task.
        if (backend.id != pTask->backend || operation == nullptr) {
            continue;
        }
        *pFound = Found::kYes;
        int result = operation(pTask);
        if (result < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to %s for backend [%ld] id:[%ld] " QLIB_ERR_FMT,
                     TaskOpName(op), static_cast<long>(i), static_cast<long>(pTask->id),
                     QLIB_ERR_ARGS);
        }
        return result;
    }
    QLIB_LOG(LOG_ERR, "%s:%d No %s backend (%ld) is found for task [%ld] ", TaskOpName(op),
             static_cast<long>(pTask->backend), static_cast<long>(pTask->id));
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    *pFound = Found::kNone;
    return -1;
}

}  // namespace kest::scheduler
