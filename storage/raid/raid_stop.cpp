/*
 * Stops an array through mdadm -S. The superblocks stay on the members, so the array can be
 * assembled again; KESTRaidRemove is the call that wipes them too.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTRaidStop(const char *szMdPath)
{
    if (szMdPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kest::storage::RunCommand({"/sbin/mdadm", "-S", szMdPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mdadm stop '%s'", szMdPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
