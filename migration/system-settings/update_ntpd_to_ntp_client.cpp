#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

using kest::migration::kQuotedPair;
using kest::migration::kSystemSettings;

int UpdateNtpdToNtpClient(void)
{
    int result = 0;
    char value[32] = "";
    if (QLIBCFileGetKeyValue(kSystemSettings, "run_ntpd", value, sizeof value, 0) > 0) {
        if (QLIBCFileSetKeyValue(kSystemSettings, "run_ntp_client", value, kQuotedPair) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntp_client in /etc/kestinfo.conf. " QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
            result = -1;
        }
        if (QLIBCFileRemoveKey(kSystemSettings, "run_ntpd") < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove run_ntpd in /etc/kestinfo.conf. " QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
            result = -1;
        }
    } else {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get run_ntpd in /etc/kestinfo.conf. " QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
    }
    if (QLIBCFileSetKeyValue(kSystemSettings, "run_ntp_server", "no", kQuotedPair) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntp_server in /etc/kestinfo.conf. " QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    return result;
}
