// The hooks of add-on packages around a task change: the scripts of the
// event's directories see the task before and after it as ORG_* and NEW_*.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "kestschedbackend.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Every value goes through a buffer of this size: longer ones reach the
// scripts cut to 31 characters.
constexpr size_t kArgSize = 32;

// The numbers count parameters: the format is the fourth and its values start at the fifth.
bool SetArg(QLIBPLUGIN *ctx, const char *prefix, const char *name, const char *format, ...)
    QLIB_PRINTF(4, 5);

// Formats one value and passes it on under the joined key: "ORG_" and "TASK_ID" give ORG_TASK_ID.
// The longest key used here, NEW_LAST_WORK_HOUR, has 18 characters and so fits its buffer.
bool SetArg(QLIBPLUGIN *ctx, const char *prefix, const char *name, const char *format, ...)
{
    char key[kArgSize];
    char value[kArgSize];
    snprintf(key, sizeof key, "%s%s", prefix, name);
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof value, format, args);
    va_end(args);
    return QLIBPluginSetArg(ctx, key, value) == 0;
}

// Stops at the first argument that is refused, so after false the earlier ones are already set in
// the context.
bool SetTaskArgs(QLIBPLUGIN *ctx, const char *prefix, const KEST_SCHED_TASK *t)
{
    return SetArg(ctx, prefix, "TASK_ID", "%ld", static_cast<long>(t->id)) &&
           SetArg(ctx, prefix, "BACKEND", "%ld", static_cast<long>(t->backend)) &&
           SetArg(ctx, prefix, "OWNER", "%u", t->owner) &&
           SetArg(ctx, prefix, "NAME", "%s", t->szName) &&
           SetArg(ctx, prefix, "STATE", "%d", static_cast<int>(t->state)) &&
           SetArg(ctx, prefix, "TYPE", "%d", static_cast<int>(t->type)) &&
           SetArg(ctx, prefix, "APP", "%s", t->szApp) &&
           SetArg(ctx, prefix, "YEAR", "%u", t->startYear) &&
           SetArg(ctx, prefix, "MONTH", "%u", t->startMonth) &&
           SetArg(ctx, prefix, "DAY", "%u", t->startDay) &&
           SetArg(ctx, prefix, "HOUR", "%u", t->runHour) &&
           SetArg(ctx, prefix, "MIN", "%u", t->runMin) &&
           SetArg(ctx, prefix, "REPEAT_HOUR", "%u", t->repeatHour) &&
           SetArg(ctx, prefix, "LAST_WORK_HOUR", "%u", t->lastWorkHour) &&
           SetArg(ctx, prefix, "WEEK", "%s", t->szWeek);
}

}  // namespace

// Prepares a hook run for one event. Either task may be null, but not both. Only the pointers are
// stored, so the tasks must stay alive and in place until the last run.
int KESTSchedTaskPluginInit(KEST_SCHED_TASK_PLUGIN *pPlugin, const char *szEvent,
                            const KEST_SCHED_TASK *pOrgTask, const KEST_SCHED_TASK *pNewTask)
{
    if (pPlugin == nullptr || szEvent == nullptr || (pOrgTask == nullptr && pNewTask == nullptr)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        if (pPlugin != nullptr) {
            // Lets a later run refuse this record, whose other fields are left as they were.
            pPlugin->plugin.fInit = 0;
        }
        return -1;
    }
    // This also sets result to 0, so a caller has to fill in result after init, not before.
    memset(pPlugin, 0, sizeof *pPlugin);
    pPlugin->pOrgTask = pOrgTask;
    pPlugin->pNewTask = pNewTask;
    if (QLIBPluginInit("task_scheduler", szEvent, &pPlugin->plugin) != 0) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        pPlugin->plugin.fInit = 0;
        return -1;
    }
    return 0;
}

// Sends the arguments and runs the scripts of one stage. The arguments are built from the record
// and its tasks on every call, so a change made between PRE and POST, in result or in the new
// task, reaches the POST scripts.
int KESTSchedTaskPluginRun(int stage, KEST_SCHED_TASK_PLUGIN *pPlugin)
{
    // A context whose init failed has fInit 0 and ends here, so callers may try the POST run
    // without checking init again.
    if (pPlugin == nullptr || pPlugin->plugin.fInit != 1) {
        return -1;
    }
    if (pPlugin->pOrgTask == nullptr && pPlugin->pNewTask == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    QLIBPLUGIN *ctx = &pPlugin->plugin;
    // A null task sends nothing under its prefix: a creation has NEW_* arguments but no ORG_*
    // ones.
    if (QLIBPluginSetIntArg(ctx, "RESULT", pPlugin->result) != 0 ||
        (pPlugin->pOrgTask != nullptr && !SetTaskArgs(ctx, "ORG_", pPlugin->pOrgTask)) ||
        (pPlugin->pNewTask != nullptr && !SetTaskArgs(ctx, "NEW_", pPlugin->pNewTask))) {
        return -1;
    }
    return QLIBPluginAction(stage, ctx);
}

// Closes the plugin context only. The record itself stays with the caller, who frees it
// afterwards.
int KESTSchedTaskPluginExit(KEST_SCHED_TASK_PLUGIN *pPlugin)
{
    if (pPlugin == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBPluginExit(&pPlugin->plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
