/*
 * Sets the configured key to "no" unless one of two installation marker files is found in the root
 * folder.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {
constexpr const char *kStep = "MigrateSetConfigureToNo";
}  // namespace

// Either marker is enough to leave the key untouched, and only a failed write returns -1.
int MigrateSetConfigureToNo(void)
{
    // Left by a finished installation.
    if (QLIBCFileExist("/.WEBINST_OK") == 1 || QLIBCFileExist("/.GRINST_OK") == 1) {
        return 0;
    }
    if (QLIBCINFOSetKeyValue("configured", "no") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d [%s] Failed to set 'configured' of " QLIB_INFO_CONF " to no",
                      kStep);
        return -1;
    }
    // Success is logged at error priority too.
    MIGRATION_LOG(LOG_ERR, "%s:%d [%s] Success to set 'configured' of " QLIB_INFO_CONF " to no",
                  kStep);
    return 0;
}
