#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

int UpdateNtpdToNtpClient(void)
{
    int result = 0;
    char value[32] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "run_ntpd", value, sizeof value, 0) > 0) {
        if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "run_ntp_client", value, QLIB_INFO_PAIR_FORMAT) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntp_client in " QLIB_INFO_CONF ". " QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
            result = -1;
        }
        if (QLIBCFileRemoveKey(QLIB_INFO_CONF, "run_ntpd") < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove run_ntpd in " QLIB_INFO_CONF ". " QLIB_ERR_FMT,
                          QLIB_ERR_ARGS);
            result = -1;
        }
    } else {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get run_ntpd in " QLIB_INFO_CONF ". " QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
    }
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "run_ntp_server", "no", QLIB_INFO_PAIR_FORMAT) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add run_ntp_server in " QLIB_INFO_CONF ". " QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    return result;
}
