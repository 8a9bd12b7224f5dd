/*
 * Translates the RAID10 status number from the driver, 0, 1 or 2, into normal, degraded or
 * crashed.
 */
#include <cerrno>

#include "kest_raid.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "md_driver.h"

int KESTRaidIoctlStatus(int fd, int *pStatus)
{
    if (pStatus == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int status = 0;
    if (PlatMdRaid10StatusGet(fd, &status) != 0) {
        return kest::storage::MdCallFailed(errno, "raid status", QLIB_SOURCE_FILE, __LINE__);
    }
    switch (status) {
    case 0:
        *pStatus = RAID_STATUS_NORMAL;
        return 0;
    case 1:
        *pStatus = RAID_STATUS_DEGRADED;
        return 0;
    case 2:
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    // An unknown number is an error rather than a guessed state; *pStatus keeps its old value.
    default:
        QLIB_LOG(LOG_ERR, "%s:%d unknown raid status, status=%d", status);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
}
