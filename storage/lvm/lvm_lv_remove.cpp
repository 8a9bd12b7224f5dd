#include <string>

#include "kest_lvm.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmLvRemove(const char *szVgPath, const char *szLvName)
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
    if (kest::storage::RunCommand(
            {"/sbin/lvremove", "-f", std::string(szVgPath) + "/" + szLvName}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to lvremove %s/%s", szVgPath, szLvName);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
