/*
 * Runs the schedule update for the four backup kinds in turn, each with its own file, tool and
 * command format. A kind that fails is logged and the next one still runs.
 */
#include "backup_kinds.h"
#include "migration_log.h"
#include "migration_steps.h"

namespace {

namespace migration = kest::migration;

int Update(const migration::BackupKind &kind)
{
    return UpdateBackupSchedSetting(kind.file, kind.tool, kind.format);
}

}  // namespace

int UpdateBackupSchedAll(void)
{
    if (Update(migration::kLocalBackup) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d UpdateBackupSchedSetting() failed, local backup.");
    }
    if (Update(migration::kNetBackup) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d UpdateBackupSchedSetting() failed, network backup.");
    }
    if (Update(migration::kS3Backup) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d UpdateBackupSchedSetting() failed, s3 backup");
    }
    if (Update(migration::kLunBackup) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d UpdateBackupSchedSetting() failed, lun backup");
    }
    // The result is 0 even after failures; only the log tells of them.
    return 0;
}
