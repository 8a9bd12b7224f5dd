/*
 * Makes a device a physical volume with pvcreate, and logs the command when it fails.
 */
#include <string>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmPvCreate(const char *szDevice)
{
    if (szDevice == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The doubled -f with -y goes ahead without a question even when the device already belongs to
    // a group, so the caller must be sure of the device.
    std::vector<std::string> argv = {"/sbin/pvcreate", "-ff",  "-y",
                                     "--metadatasize", "512K", szDevice};
    return kest::storage::RunOrLog(argv, "%s:%d Failed to '%s'", QLIB_SOURCE_FILE, __LINE__) ? 0
                                                                                             : -1;
}
