/*
 * Clears the md superblock of one partition by running mdadm on it; any non-zero result of the
 * command becomes QLIB_ERR_OPERATION and -1.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTRaidZeroSuperblock(const char *szPartPath)
{
    if (szPartPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kest::storage::RunCommand({"/sbin/mdadm", "--zero-superblock", szPartPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to zero RAID superblock '%s'", szPartPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
