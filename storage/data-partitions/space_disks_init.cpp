/*
 * Prepares disks for a space and returns the paths its array is to be built from. The space type
 * chooses between the general initialisation and the one for SSD caches. The caller owns the
 * returned list, which is set only on success.
 */
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceDisksInit(const SPACE_INFO *pSpace, const QLIBSZLIST *pDisks, const RAID_INFO *pRaid,
                       PQLIBSZLIST *ppPaths)
{
    if (pSpace == nullptr || pDisks == nullptr || pRaid == nullptr || ppPaths == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST paths = nullptr;
    int result = 0;
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED: {
        // The RAID tells the layout of a mixed expansion-unit space.
        const SPACE_DISK_INIT_SPEC wanted = {0,     pSpace->deviceType, pDisks, 0, nullptr,
                                             pRaid, &pRaid->level};
        // The request carries no existing space, so a hybrid type is planned as new layers, and
        // layout source 0 takes the version from the system disks.
        result = KESTSpaceDiskInit(&wanted, &paths, nullptr);
        break;
    }
    case SPACE_TYPE_SSD_CACHE:
        result = KESTSpaceSSDCacheDiskInit(pDisks, &paths);
        break;
    // Other space types succeed without touching a disk, and the caller's list pointer becomes
    // null.
    default:
        break;
    }
    if (result != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to init disks");
        QLIBCSzListFree(paths);
        return -1;
    }
    *ppPaths = paths;
    return 0;
}
