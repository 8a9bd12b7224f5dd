#include "backup_kinds.h"
#include "migration_log.h"
#include "migration_steps.h"

int UpdateBkpConfAll(void)
{
    // A file that fails does not keep the later ones from their conversion.
    int result = 0;
    if (UpdateBkpConf(kest::migration::kLocalBackup.file) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to UpdateLocalBkpConf");
        result = -1;
    }
    if (UpdateBkpConf(kest::migration::kNetBackup.file) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to UpdateNetBkpConf");
        result = -1;
    }
    if (UpdateBkpConf(kest::migration::kS3Backup.file) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to UpdateS3BkpConf");
        result = -1;
    }
    return result;
}
