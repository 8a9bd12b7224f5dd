#include "qlib_plugin.h"

#include <cstring>
#include <string>

#include "err_keeper.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

struct Module {
    const char *name;
    int major, minor;
};

// The interface version each module offers its scripts.
constexpr Module kModules[] = {
    {"share", 2, 0}, {"user", 1, 0},           {"service", 1, 0}, {"net", 1, 0},
    {"group", 1, 0}, {"task_scheduler", 1, 0}, {"dirsvs", 1, 0},
};

constexpr const char *kScriptDirs[] = {"/usr/libexec/", "/usr/local/libexec/"};
constexpr int kListSize = 1024;

const Module *FindModule(const char *name)
{
    for (const Module &module : kModules) {
        if (strcmp(module.name, name) == 0) {
            return &module;
        }
    }
    return nullptr;
}

// A name that is one folder inside each plugin folder: nothing that leads
// out of it or to the plugin folder itself, whose scripts would all run.
bool IsFolderName(const char *name)
{
    return kest::core::IsPathComponent(name);
}

int Prepare(const char *szModule, const char *szEvent, QLIBPLUGIN *pCtx)
{
    if (pCtx == nullptr || szModule == nullptr || szEvent == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(pCtx, 0, sizeof *pCtx);
    pCtx->pScripts = QLIBCSzListAlloc(kListSize);
    pCtx->pArgs = QLIBCSzHashAlloc(kListSize);
    if (pCtx->pScripts == nullptr || pCtx->pArgs == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    const Module *module = FindModule(szModule);
    if (module == nullptr || !IsFolderName(szEvent)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const char *dir : kScriptDirs) {
        std::string path = std::string(dir) + szEvent;
        if (QLIBIPluginScriptsCollect(&pCtx->pScripts, path.c_str(), module->major,
                                      module->minor) != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int QLIBPluginInit(const char *szModule, const char *szEvent, QLIBPLUGIN *pCtx)
{
    kest::core::ErrKeeper keeper;
    if (Prepare(szModule, szEvent, pCtx) != 0) {
        // What was allocated stays in the context for QLIBPluginExit.
        QLIB_LOG(LOG_ERR, "%s:%d Plugin init Failed (module %s envent %s) " QLIB_ERR_FMT,
                 szModule ? szModule : "(null)", szEvent ? szEvent : "(null)", QLIB_ERR_ARGS);
        return -1;
    }
    pCtx->fInit = 1;
    return 0;
}
