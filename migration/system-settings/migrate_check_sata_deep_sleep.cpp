#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

using kest::migration::kSystemSettings;

int MigrateCheckSataDeepSleep(void)
{
    // Only a model whose defaults can be read and lack the switch loses it.
    char value[32] = "";
    if (QLIBCFileGetKeyValue(kest::migration::kModelDefaults, "sata_deep_sleep_en", value, sizeof value, 0) != 0) {
        return 0;
    }
    if (QLIBCFileRemoveKey(kSystemSettings, "sata_deep_sleep_en") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to QLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
    }
    if (QLIBCFileRemoveKey(kSystemSettings, "satadeepsleeptimer") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileRemoveKey: %s", "satadeepsleeptimer");
    }
    return 0;
}
