/*
 * Turns the driver's sync report into none, pending or running. A sync that has not done anything
 * yet counts as pending, so 0 of 1000 is pending and 1 of 1000 is running.
 */
#include <cerrno>

#include "kest_raid.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "md_driver.h"

int KESTRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync)
{
    if (fd < 0 || pSync == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PLAT_MD_SYNC_STATUS status{};
    if (PlatMdSyncStatusGet(fd, &status) != 0) {
        return kest::storage::MdCallFailed(errno, "sync status", QLIB_SOURCE_FILE, __LINE__);
    }
    if (status.running == 0) {
        *pSync = RAID_SYNC_STATUS{RAID_SYNC_NONE, 0, 0};
        return 0;
    }
    pSync->state = status.done == 0 ? RAID_SYNC_PENDING : RAID_SYNC_RUNNING;
    pSync->done = status.done;
    pSync->total = status.total;
    return 0;
}
