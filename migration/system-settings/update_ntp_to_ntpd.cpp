#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

using kest::migration::kQuotedPair;
using kest::migration::kSystemSettings;

int UpdateNtpToNtpd(void)
{
    char value[32] = "";
    if (QLIBCFileGetKeyValue(kSystemSettings, "run_ntpdate", value, sizeof value, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get run_ntpdate in /etc/kestinfo.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", 0);
        return 0;
    }
    int result = 0;
    if (QLIBCFileSetKeyValue(kSystemSettings, "run_ntpd", value, kQuotedPair) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntpd in /etc/kestinfo.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    if (QLIBCFileRemoveKey(kSystemSettings, "run_ntpdate") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove run_ntpdate in /etc/kestinfo.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", result);
    return result;
}
