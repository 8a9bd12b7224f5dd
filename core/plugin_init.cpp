/*
 * Readies a plugin context for one event of one module by listing the installed scripts that speak
 * the module's interface version. QLIBPluginInit calls Prepare, which clears the context,
 * allocates its list and table, looks the module up and collects from each script folder in turn.
 * Collecting runs each candidate with --sdk-mod-ver and reads the version it prints. The context
 * counts as ready only when all of this worked, and QLIBPluginExit releases what it holds.
 */
#include "qlib_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "err_keeper.h"
#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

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
constexpr int kLineSize = 1024;

const Module *FindModule(const char *name)
{
    for (const Module &module : kModules) {
        if (strcmp(module.name, name) == 0) {
            return &module;
        }
    }
    return nullptr;
}

// Whether the script declares a version of the interface it can use: the
// same major version, a minor one not above ours.
bool IsCompatible(const std::string &path, int major, int minor)
{
    // stat follows links, so a link to a regular file passes as well.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        return false;
    }
    // The file name comes with the add-on package: it must not change the line.
    std::string command = qlib::ShellEscape(path.c_str()) + " --sdk-mod-ver";
    FILE *out = popen(command.c_str(), "re");
    if (out == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    char line[kLineSize] = {};
    // Only the first line of the output counts, and the script's exit status is ignored.
    bool read = fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    if (!read) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return false;
    }
    QLIBCStrTrimSpace(line, nullptr);
    int scriptMajor = 0, scriptMinor = 0;
    // Against 2.0, a script that prints 2.0 passes, while 2.1 and 1.0 do not; a line without two
    // numbers joined by a dot is refused too.
    return sscanf(line, "%d.%d", &scriptMajor, &scriptMinor) == 2 && scriptMajor == major &&
           scriptMinor <= minor;
}

}  // namespace

int QLIBIPluginScriptsCollect(PQLIBSZLIST *ppList, const char *szDir, int major, int minor)
{
    if (ppList == nullptr || *ppList == nullptr || szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // No such folder means no scripts for the event, which is not an error.
    if (QLIBCFileCheckDir(szDir) != 1) {
        return 0;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(kListSize);
    if (names == nullptr || QLIBCFileEnumDir(szDir, nullptr, &names, 0x80) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Plugin file enum fail!:%s" QLIB_ERR_FMT, szDir, QLIB_ERR_ARGS);
        QLIBCSzListFree(names);
        return -1;
    }
    // Name order, so that a package can place its script among the others.
    std::vector<std::string> sorted;
    for (int i = 0; i < QLIBCSzListCount(names); ++i) {
        sorted.emplace_back(QLIBCSzListItem(names, i));
    }
    QLIBCSzListFree(names);
    // This is plain byte order, so 10-a comes before 9-b.
    std::sort(sorted.begin(), sorted.end());

    for (const std::string &name : sorted) {
        std::string path = std::string(szDir) + "/" + name;
        // An unsuitable script is passed over without failing the rest. A failed push ends the
        // work, and the paths already pushed stay in the caller's list.
        if (IsCompatible(path, major, minor) && QLIBCSzListPush(ppList, path.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

namespace {

int Prepare(const char *szModule, const char *szEvent, QLIBPLUGIN *pCtx)
{
    if (pCtx == nullptr || szModule == nullptr || szEvent == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Clearing forgets any pointers the context held, so a context already in use must go through
    // QLIBPluginExit before it is prepared again.
    memset(pCtx, 0, sizeof *pCtx);
    pCtx->pScripts = QLIBCSzListAlloc(kListSize);
    pCtx->pArgs = QLIBCSzHashAlloc(kListSize);
    if (pCtx->pScripts == nullptr || pCtx->pArgs == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    const Module *module = FindModule(szModule);
    if (module == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Names are sorted only within one folder, so the scripts under /usr/libexec/ all come before
    // those under /usr/local/libexec/.
    for (const char *dir : kScriptDirs) {
        std::string path = std::string(dir) + szEvent;
        if (QLIBIPluginScriptsCollect(&pCtx->pScripts, path.c_str(), module->major, module->minor) != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int QLIBPluginInit(const char *szModule, const char *szEvent, QLIBPLUGIN *pCtx)
{
    // The keeper puts the caller's error back when the function returns, after the log line below
    // has used the one Prepare set; the caller learns of a failure from the -1 alone.
    qlib::ErrKeeper keeper;
    if (Prepare(szModule, szEvent, pCtx) != 0) {
        // What was allocated stays in the context for QLIBPluginExit.
        QLIB_LOG(LOG_ERR, "%s:%d Plugin init Failed (module %s envent %s) " QLIB_ERR_FMT,
                 szModule ? szModule : "(null)", szEvent ? szEvent : "(null)", QLIB_ERR_ARGS);
        return -1;
    }
    // Set last, because QLIBPluginAction runs no scripts while it is 0.
    pCtx->fInit = 1;
    return 0;
}
