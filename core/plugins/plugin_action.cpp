#include "qlib_plugin.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

#include "child_work.h"
#include "err_keeper.h"
#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

constexpr const char *kScriptPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/kest/sbin:/usr/kest/bin:/usr/local/sbin:/usr/local/bin";
constexpr unsigned long kScriptSeconds = 2;

// The scripts' environment: PATH and the arguments, nothing of ours.
bool SetScriptEnvironment(const QLIBPLUGIN &ctx)
{
    if (clearenv() != 0 || setenv("PATH", kScriptPath, 1) != 0) {
        return false;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(1024);
    if (names == nullptr || QLIBCSzHashEnumKey(ctx.pArgs, &names) < 0) {
        QLIBCSzListFree(names);
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < QLIBCSzListCount(names); ++i) {
        const char *name = QLIBCSzListItem(names, i);
        ok = setenv(name, QLIBCSzHashGetValue(ctx.pArgs, name), 1) == 0;
    }
    QLIBCSzListFree(names);
    return ok;
}

// In the child: every script in turn; one that cannot run is logged and
// passed over. False when the scripts could not be given their environment.
bool RunScripts(int action, const QLIBPLUGIN &ctx)
{
    kest::core::PrepareChild(false);
    if (!SetScriptEnvironment(ctx)) {
        return false;
    }
    const char *argument = action == QLIB_PLUGIN_ACTION_PRE ? "--pre" : "--post";
    for (int i = 0; i < QLIBCSzListCount(ctx.pScripts); ++i) {
        const char *script = QLIBCSzListItem(ctx.pScripts, i);
        struct stat st;
        int failed;
        if (stat(script, &st) != 0 || !S_ISREG(st.st_mode)) {
            QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
            failed = 1;
        } else {
            failed = QLIBCProcTimedExecWithEnv(kScriptSeconds, script, argument, nullptr) < 0;
        }
        if (failed) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute service plugin script (%s %d) " QLIB_ERR_FMT,
                     script, action, QLIB_ERR_ARGS);
        }
    }
    return true;
}

int Run(int action, QLIBPLUGIN *pCtx)
{
    if ((action != QLIB_PLUGIN_ACTION_PRE && action != QLIB_PLUGIN_ACTION_POST) ||
        pCtx == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // No script, no process: a fork of a large caller costs milliseconds.
    if (!pCtx->fInit || QLIBCSzListCount(pCtx->pScripts) <= 0) {
        return 0;
    }
    kest::core::ChildStatusGuard guard;
    pid_t pid = kest::core::ForkWork([action, pCtx] { return RunScripts(action, *pCtx); });
    if (pid < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fork error, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    int status = 0;
    if (kest::core::WaitChild(pid, &status) != 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    return 0;
}

}  // namespace

int QLIBPluginAction(int action, QLIBPLUGIN *pCtx)
{
    kest::core::ErrKeeper keeper;
    if (Run(action, pCtx) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Plugin action Failed " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}
