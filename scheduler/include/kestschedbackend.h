#ifndef KEST_SCHEDULER_KESTSCHEDBACKEND_H
#define KEST_SCHEDULER_KESTSCHEDBACKEND_H

// The backends that store tasks, and the hooks of add-on packages around a
// change. Every backend fills one operation table; the registry of the
// process holds them in registration order: the schedule backend
// ("kestschedule", id -2), then the auto-power backend ("kestautopower",
// id -3). A task operation uses the first backend whose id is the task's
// `backend` and which offers the operation; a read by id asks each backend
// in turn.

#include <stdint.h>

#include "kestsched.h"
#include "qlib_defs.h"
#include "qlib_plugin.h"

#define KEST_SCHED_BACKEND_MAX 16

// A list filter: non-zero keeps the task.
typedef int (*KEST_SCHED_TASK_FILTER)(const KEST_SCHED_TASK *pTask);

// Status codes of a run.
#define KEST_SCHED_RUN_OK 3           // the command ended with status 0
#define KEST_SCHED_RUN_NO_SHELL 4     // the shell could not be started
#define KEST_SCHED_RUN_SIGNALED 6     // the comment holds the signal number
#define KEST_SCHED_RUN_EXIT_STATUS 7  // the comment holds the exit status

// One backend's operations; an absent one is null.
typedef struct KEST_SCHED_BACKEND {
    int32_t id;          // written by the registry before the backend's init
    const char *szName;  // stored by the init; for messages
    int (*sync)(void);   // brings crontab or hardware in line with the tasks: 0 or -1
    int (*create)(KEST_SCHED_TASK *pTask);  // not below 0 with the new id in the task
    int (*edit)(KEST_SCHED_TASK *pTask);    // not below 0 on success
    int (*remove)(int32_t id);              // 1 removed, 0 not held, -1
    int (*get_default)(KEST_SCHED_TASK *pTask);
    int (*is_id)(int32_t id);  // non-zero when the backend may hold the id; null: every id
    int (*get_by_id)(int32_t id, KEST_SCHED_TASK *pTask);  // 1 found, 0 not held, negative
    int (*run)(KEST_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
    int (*list)(KEST_SCHED_TASK **ppList, KEST_SCHED_TASK_FILTER filter);  // tasks appended, or -1
} KEST_SCHED_BACKEND;

typedef struct KEST_SCHED_BACKEND_REGISTRY {
    int32_t fInit;  // 1 once filled
    int32_t count;
    KEST_SCHED_BACKEND backends[KEST_SCHED_BACKEND_MAX];
} KEST_SCHED_BACKEND_REGISTRY;

// One run of a hook around a change.
typedef struct KEST_SCHED_TASK_PLUGIN {
    QLIBPLUGIN plugin;
    int32_t result;                   // the scripts' RESULT
    const KEST_SCHED_TASK *pOrgTask;  // as stored before the change, or null
    const KEST_SCHED_TASK *pNewTask;  // or null
} KEST_SCHED_TASK_PLUGIN;

QLIB_BEGIN_DECLS

// Fills the registry once; 0 when it is filled. A failure empties it, so the
// next operation starts over.
int sched_backend_init(void);
// The registry of the process.
KEST_SCHED_BACKEND_REGISTRY *sched_backend_registry(void);

// Starts the hooks of an event ("task_edit", "task_create") of module
// "task_scheduler" with the task before and after the change (at least one).
int KESTSchedTaskPluginInit(KEST_SCHED_TASK_PLUGIN *pPlugin, const char *szEvent,
                            const KEST_SCHED_TASK *pOrgTask, const KEST_SCHED_TASK *pNewTask);
// Runs the scripts with QLIB_PLUGIN_ACTION_PRE or _POST and RESULT, ORG_* and
// NEW_* (each value cut to 31 characters) as their environment.
int KESTSchedTaskPluginRun(int stage, KEST_SCHED_TASK_PLUGIN *pPlugin);
int KESTSchedTaskPluginExit(KEST_SCHED_TASK_PLUGIN *pPlugin);

QLIB_END_DECLS

#endif
