#include "qlib_plugin.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include "err_keeper.h"
#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr const char *kScriptPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/kest/sbin:/usr/kest/bin:/usr/local/sbin:/usr/local/bin";
constexpr unsigned long kScriptSeconds = 2;

// The scripts' environment: PATH and the arguments, nothing of ours. False
// when it could not be made.
bool ScriptEnvironment(const QLIBPLUGIN &ctx, std::vector<std::string> &environment)
{
    environment = {std::string("PATH=") + kScriptPath};
    PQLIBSZLIST names = QLIBCSzListAlloc(1024);
    if (names == nullptr || QLIBCSzHashEnumKey(ctx.pArgs, &names) < 0) {
        QLIBCSzListFree(names);
        return false;
    }
    for (int i = 0; i < QLIBCSzListCount(names); ++i) {
        const char *name = QLIBCSzListItem(names, i);
        environment.push_back(std::string(name) + "=" + QLIBCSzHashGetValue(ctx.pArgs, name));
    }
    QLIBCSzListFree(names);
    return true;
}

// Every script in turn, each started as a program of its own (no copy of
// the caller, which may be large); one that cannot run is logged and passed
// over.
int Run(int action, QLIBPLUGIN *pCtx)
{
    if ((action != QLIB_PLUGIN_ACTION_PRE && action != QLIB_PLUGIN_ACTION_POST) ||
        pCtx == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!pCtx->fInit || QLIBCSzListCount(pCtx->pScripts) <= 0) {
        return 0;
    }
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kNewSession;
    options.timeoutSeconds = kScriptSeconds;
    if (!ScriptEnvironment(*pCtx, options.environment)) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    const char *argument = action == QLIB_PLUGIN_ACTION_PRE ? "--pre" : "--post";
    for (int i = 0; i < QLIBCSzListCount(pCtx->pScripts); ++i) {
        const char *script = QLIBCSzListItem(pCtx->pScripts, i);
        struct stat st;
        bool failed;
        if (stat(script, &st) != 0 || !S_ISREG(st.st_mode)) {
            QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
            failed = true;
        } else {
            // A script stopped at its time limit is passed over unlogged.
            kest::core::RunEnding ending = kest::core::Run({script, argument}, options);
            failed = !ending.timedOut && kest::core::ProcResult(ending) < 0;
        }
        if (failed) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute service plugin script (%s %d) " QLIB_ERR_FMT,
                     script, action, QLIB_ERR_ARGS);
        }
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
