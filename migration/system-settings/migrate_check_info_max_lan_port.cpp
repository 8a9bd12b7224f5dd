/*
 * Copies maxlanport from the model defaults over the value in the system settings, so a differing
 * current value is replaced on each successful run.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace {
constexpr const char *kStep = "MigrateCheckInfoMaxLanPort";
}  // namespace

int MigrateCheckInfoMaxLanPort(void)
{
    int result = 0;
    char ports[32] = "";
    // A result of 0 or below counts as failure; the set is then not tried and the current value
    // stays.
    if (QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "maxlanport", ports, sizeof ports, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d [%s] failed to get maxlanport from " QLIB_INFO_DEFAULTS_CONF
                      " errno=" QLIB_ERR_FMT,
                      kStep, QLIB_ERR_ARGS);
        result = -1;
    } else if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "maxlanport", ports, QLIB_INFO_PAIR_FORMAT) <
               0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d [%s] failed to set maxlanport(%s) into " QLIB_INFO_CONF
                      " errno=" QLIB_ERR_FMT,
                      kStep, ports, QLIB_ERR_ARGS);
        result = -1;
    }
    // Logged at error priority for success as well.
    MIGRATION_LOG(LOG_ERR, "%s:%d [%s] %s !", kStep, result == 0 ? "Success" : "Failed");
    return result;
}
