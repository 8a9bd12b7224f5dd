/*
 * Takes the LVM label off a device with pvremove. With -ff and -y this happens without a question,
 * even when the device still belongs to a group.
 */
#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmPvRemove(const char *szDevice)
{
    if (szDevice == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kest::storage::RunCommand({"/sbin/pvremove", "-ff", "-y", szDevice}) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to pvremove '%s'", szDevice);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
