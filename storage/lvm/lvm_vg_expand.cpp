/*
 * Adds a device to a volume group by running vgextend, and maps the outcome to 0 or -1.
 */
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmVgExpand(const char *szVgPath, const char *szDevice)
{
    // Checked first, since building a std::string from a null pointer is undefined.
    if (szVgPath == nullptr || szDevice == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/vgextend", szVgPath, szDevice};
    return kest::storage::RunOrLog(argv, "%s:%d Failed to do '%s'", QLIB_SOURCE_FILE, __LINE__)
               ? 0
               : -1;
}
