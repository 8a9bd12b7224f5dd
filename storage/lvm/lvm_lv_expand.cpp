#include <string>
#include <vector>

#include "kest_lvm.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t sizeMB)
{
    if (szVgPath == nullptr || szLvName == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // "<group>/<volume>": a volume name of more than one component would
    // name a volume of another group.
    if (!kest::core::CheckPathComponent(szLvName, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/lvextend", "--alloc", "inherit",
                                     std::string(szVgPath) + "/" + szLvName};
    if (sizeMB == 0) {
        // Every free extent of the group.
        argv.push_back("-l100%VG");
    } else {
        argv.push_back("--size");
        argv.push_back(std::to_string(sizeMB) + "M");
    }
    static const char kLog[] = "/var/log/lv_log_expand";
    return kest::storage::RunOrLog(argv, "%s:%d Failed to do '%s'", QLIB_SOURCE_FILE, __LINE__,
                                   kLog, " > /var/log/lv_log_expand 2>&1")
               ? 0
               : -1;
}
