/*
 * Renames a key in the system information file by reading its value, writing it under the new name
 * and removing the old name.
 */
#include "info_key_move.h"

#include "migration_log.h"
#include "qlib_file.h"
#include "qlib_info.h"

namespace kest::migration {

InfoKeyMove MoveInfoKey(const char *from, const char *to, const char *separator)
{
    char value[32] = "";
    // A result of 0 or below ends the move before anything is written.
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, from, value, sizeof value, 0) <= 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get %s in " QLIB_INFO_CONF ".%s" QLIB_ERR_FMT, from,
                      separator, QLIB_ERR_ARGS);
        return InfoKeyMove::kMissing;
    }
    InfoKeyMove result = InfoKeyMove::kMoved;
    // Adding comes before removing, so an interruption between the two leaves the value under both
    // names instead of neither.
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, to, value, QLIB_INFO_PAIR_FORMAT) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to add %s in " QLIB_INFO_CONF ".%s" QLIB_ERR_FMT, to,
                      separator, QLIB_ERR_ARGS);
        result = InfoKeyMove::kFailed;
    }
    if (QLIBCFileRemoveKey(QLIB_INFO_CONF, from) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove %s in " QLIB_INFO_CONF ".%s" QLIB_ERR_FMT,
                      from, separator, QLIB_ERR_ARGS);
        result = InfoKeyMove::kFailed;
    }
    return result;
}

}  // namespace kest::migration
