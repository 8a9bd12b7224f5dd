#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

int MigrateCheckSataDeepSleep(void)
{
    // Only a model whose defaults can be read and lack the switch loses it.
    char value[32] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "sata_deep_sleep_en", value, sizeof value,
                             0) != 0) {
        return 0;
    }
    if (QLIBCFileRemoveKey(QLIB_INFO_CONF, "sata_deep_sleep_en") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to QLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
    }
    if (QLIBCFileRemoveKey(QLIB_INFO_CONF, "satadeepsleeptimer") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileRemoveKey: %s", "satadeepsleeptimer");
    }
    return 0;
}
