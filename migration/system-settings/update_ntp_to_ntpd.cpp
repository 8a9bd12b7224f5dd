#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

int UpdateNtpToNtpd(void)
{
    char value[32] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "run_ntpdate", value, sizeof value, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get run_ntpdate in " QLIB_INFO_CONF "." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", 0);
        return 0;
    }
    int result = 0;
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "run_ntpd", value, QLIB_INFO_PAIR_FORMAT) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntpd in " QLIB_INFO_CONF "." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    if (QLIBCFileRemoveKey(QLIB_INFO_CONF, "run_ntpdate") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove run_ntpdate in " QLIB_INFO_CONF "." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", result);
    return result;
}
