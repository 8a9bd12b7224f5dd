/*
 * Removes a volume group with vgremove, then deletes the folder at its path. The folder goes last,
 * so a failed vgremove leaves it untouched.
 */
#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmVgRemove(const char *szVgPath)
{
    // The folder is removed too: nothing but a group's own path may reach it.
    if (!kest::storage::IsGroupPath(szVgPath)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kest::storage::RunCommand({"/sbin/vgremove", "-f", szVgPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to vgremove '%s'", szVgPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // A -1 from here on means the group itself has already been removed.
    if (kest::storage::RunCommand({"/bin/rm", "-rf", szVgPath}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf '%s'", szVgPath);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
