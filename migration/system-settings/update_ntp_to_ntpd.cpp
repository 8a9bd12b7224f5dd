/*
 * Moves the setting "run_ntpdate" to "run_ntpd" through MoveInfoKey. A missing old key is logged
 * with err=0 and counts as success; a result other than moved or missing gives -1.
 */
#include "info_key_move.h"
#include "migration_log.h"
#include "migration_steps.h"

using kest::migration::InfoKeyMove;

int UpdateNtpToNtpd(void)
{
    InfoKeyMove moved = kest::migration::MoveInfoKey("run_ntpdate", "run_ntpd", "");
    if (moved == InfoKeyMove::kMissing) {
        MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", 0);
        return 0;
    }
    int result = moved == InfoKeyMove::kMoved ? 0 : -1;
    MIGRATION_LOG(LOG_ERR, "%s:%d updater: %s, err=%d", "UpdateNtpToNtpd", result);
    return result;
}
