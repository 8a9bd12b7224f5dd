/*
 * Moves the setting "run_ntpd", the key that UpdateNtpToNtpd writes, to "run_ntp_client" and sets
 * "run_ntp_server" to "no". It therefore belongs after that step.
 */
#include "info_key_move.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

using kest::migration::InfoKeyMove;

int UpdateNtpdToNtpClient(void)
{
    // A missing old key is logged and leaves the result alone.
    InfoKeyMove moved = kest::migration::MoveInfoKey("run_ntpd", "run_ntp_client", " ");
    int result = moved == InfoKeyMove::kFailed ? -1 : 0;
    // Written even when the move failed, so -1 can come from either change.
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "run_ntp_server", "no", QLIB_INFO_PAIR_FORMAT) < 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d Failed to add run_ntp_server in " QLIB_INFO_CONF ". " QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return -1;
    }
    return result;
}
