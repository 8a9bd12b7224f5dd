/*
 * Turns any nonzero checksum result for the mounted boot partition into -1.
 */
#include "qlib_log.h"
#include "updt_boot.h"
#include "updt_cksum_list.h"

int KESTBootVerifyPatch(void)
{
    if (KESTCksumVerify(KEST_BOOT_MOUNT_POINT) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to copy checksum file.");
        return -1;
    }
    return 0;
}
