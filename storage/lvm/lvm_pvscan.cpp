/*
 * Has LVM scan the devices for physical volumes. The removal passes run this before each
 * enumeration, and give up when it fails.
 */
#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

int KESTLvmPvscan(void)
{
    int status = kest::storage::RunCommand({"/sbin/lvm", "pvscan"});
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to '%s', errno=[%d]", "/sbin/lvm pvscan > /dev/null 2>&1",
                 kest::storage::WaitStatusOf(status));
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
