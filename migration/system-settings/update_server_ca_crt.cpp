#include <cerrno>
#include <string>
#include <vector>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "program_run.h"
#include "qlib_file.h"

namespace {

constexpr const char *kSource = "/usr/kest/apache/conf/server-ca.crt";
constexpr const char *kFolder = "/usr/kest/etc/ssl/ssl.intercrt";
constexpr const char *kTarget = "/usr/kest/etc/ssl/ssl.intercrt/server-ca.crt";

// Fixed words: nothing in them comes from a file. `shown` is the command as
// the failure line names it.
bool RunTool(const std::vector<std::string> &argv, const std::string &shown)
{
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    kest::core::RunEnding ending = kest::core::Run(argv, options);
    if (!ending.Succeeded()) {
        if (!ending.started) {
            errno = ending.error;
        }
        MIGRATION_LOG(LOG_ERR, "%s:%d %s failed.(errno:%d/%m)", shown.c_str(), errno);
        return false;
    }
    return true;
}

}  // namespace

int UpdateServerCaCrt(void)
{
    if (QLIBCFileExist(kSource) != 1) {
        return 0;
    }
    const std::vector<std::string> mkdir = {"/bin/mkdir", "-p", kFolder};
    if (!RunTool(mkdir, kest::core::CommandText(mkdir))) {
        return -1;
    }
    // Replaced whole, and the only copy goes only once the new one is on
    // the medium with its name.
    kest::core::ReplaceStep step = kest::core::ReplaceWithCopy(kTarget, kSource);
    if (step == kest::core::ReplaceStep::kWrite) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to sync %s.(errno:%d/%m)", kTarget, errno);
        return -1;
    }
    if (step != kest::core::ReplaceStep::kDone) {
        const std::string shown = std::string("/bin/cp ") + kSource + " '" + kTarget + "'";
        MIGRATION_LOG(LOG_ERR, "%s:%d %s failed.(errno:%d/%m)", shown.c_str(), errno);
        return -1;
    }
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    (void)kest::core::Run({"/bin/rm", kSource}, options);
    return 0;
}
