#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

namespace {
constexpr const char *kStep = "MigrateCheckInfoMaxLanPort";
}  // namespace

int MigrateCheckInfoMaxLanPort(void)
{
    int result = 0;
    char ports[32] = "";
    if (QLIBCFileGetKeyValue(kest::migration::kModelDefaults, "maxlanport", ports, sizeof ports, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d [%s] failed to get maxlanport from /etc.defaults/kestinfo.conf errno=" QLIB_ERR_FMT,
                      kStep, QLIB_ERR_ARGS);
        result = -1;
    } else if (QLIBCFileSetKeyValue(kest::migration::kSystemSettings, "maxlanport", ports,
                                    kest::migration::kQuotedPair) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d [%s] failed to set maxlanport(%s) into /etc/kestinfo.conf errno=" QLIB_ERR_FMT,
                      kStep, ports, QLIB_ERR_ARGS);
        result = -1;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d [%s] %s !", kStep, result == 0 ? "Success" : "Failed");
    return result;
}
