/*
 * Removes one volume of a group with lvremove. VolumeOfGroup refuses a bad name before any command
 * runs.
 */
#include <string>

#include "kest_lvm.h"
#include "lvm_groups.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmLvRemove(const char *szVgPath, const char *szLvName)
{
    std::string volume;
    if (!kest::storage::VolumeOfGroup(szVgPath, szLvName, volume, KEST_CHECK_SITE)) {
        return -1;
    }
    // Nobody is there to answer lvremove's question, so -f skips it.
    if (kest::storage::RunCommand({"/sbin/lvremove", "-f", volume}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to lvremove %s/%s", szVgPath, szLvName);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
