/*
 * Takes a space apart from the top down: the virtual layers over it, its DRBD resource, then
 * either its volume within a pool or the volume group and RAIDs it owns, and last the files
 * describing the spaces are dumped again. The order matters because each layer lies on the next
 * one down. A layer, group or RAID that cannot be removed ends the deletion with -1 and nothing is
 * put back, while failures in the tidying around them are only logged.
 */
#include <cstring>

#include "kest_disk.h"
#include "kest_ha.h"
#include "kest_lvm.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_block.h"
#include "kest_space_delete.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "lvm/lvm_pv_remove_on.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"
#include "space-blocks/space_int.h"
#include "sz_owners.h"

namespace {

int DeleteLayers(SPACE_INFO *space)
{
    char top[VSPACE_DEV_PATH_SIZE] = "";
    if (KESTVirtualSpaceDeleteAll(space, top, sizeof top) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to delete virtual space on %s. " QLIB_ERR_FMT,
                 space->szDevPath, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

// The layers over the pool's volumes and LUNs, each a space of its own.
int DeletePoolLayers(const SPACE_INFO &pool)
{
    if (pool.pVgInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d space %s has no VG", pool.szDevPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const LVM_LV_INFO *lv = pool.pVgInfo->pLvList; lv != nullptr; lv = lv->pNext) {
        SPACE_INFO *found = nullptr;
        // A volume that does not yield exactly one space is passed over. The first layer that
        // cannot be deleted stops the walk before the pool itself is touched.
        int result = KESTSpaceInfoGet(lv->szPath, &found) == 1 ? DeleteLayers(found) : 0;
        KESTSpaceInfoFree(found);
        if (result != 0) {
            return -1;
        }
    }
    return 0;
}

int DeleteVirtualLayers(SPACE_INFO *space)
{
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI:
    case SPACE_TYPE_UNUSED:
        return DeleteLayers(space);
    case SPACE_TYPE_POOL:
        return DeletePoolLayers(*space);
    case SPACE_TYPE_SSD_CACHE:
        return 0;
    // An unknown type stops the deletion here, before anything has been removed.
    default:
        QLIB_LOG(LOG_ERR, "%s:%d unknown space type : %d of space %s", space->spaceType,
                 space->szDevPath);
        QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
        return -1;
    }
}

// A space that owns its devices: its group, its arrays, their superblocks.
int DeleteOwnDevices(const SPACE_INFO &space)
{
    // The group goes before the RAIDs, since they cannot be stopped while its volumes still hold
    // them.
    if (space.pVgInfo != nullptr &&
        KESTLvmRemove(space.pVgInfo->szPath, space.pVgInfo->pPvList) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove lvm on %s (0x%X)", space.pVgInfo->szPath,
                 QLIBCErrGet());
        return -1;
    }
    // Leftover physical volumes are looked for on the space's own disks only:
    // any other disk, a user's USB disk among them, keeps its LVM.
    kest::core::SzListPtr disks(QLIBCSzListAlloc(256));
    // Listed while the RAIDs still exist. With no list (-1) or no disks (0) the sweep for leftover
    // volumes is skipped and the deletion goes on.
    int counted = disks.get() != nullptr ? KESTSpaceDiskEnum(&space, kest::base::Out(disks)) : -1;
    for (const RAID_LIST *node = space.pRaidList; node != nullptr; node = node->pNext) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr) {
            continue;
        }
        KESTLvmRmLvPath(raid->szDevPath);
        KESTDiskDDKill(raid->szDevPath);
        if (KESTRaidRemove(raid) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove %s (0x%X)", raid->szDevPath, QLIBCErrGet());
            return -1;
        }
        if (KESTRaidRemoveDataScrubbing(raid->szDevPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove data scrubbing tmp file %s", raid->szDevPath);
        }
        if (counted > 0) {
            kest::storage::PvRemoveAllOn(disks.get());
        }
    }
    if (KESTSpaceBlockRemove(&space) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove kest block on space '%s'", space.szSpacePath);
    }
    return 0;
}

}  // namespace

int KESTSpaceDeleteByInfo(SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (DeleteVirtualLayers(pSpace) != 0) {
        return -1;
    }
    // Only pools and unused spaces go through the DRBD removal, and its failure does not stop the
    // deletion.
    if (KESTHAIsRunning() &&
        (pSpace->spaceType == SPACE_TYPE_POOL || pSpace->spaceType == SPACE_TYPE_UNUSED) &&
        KESTHADlSpaceDelete(pSpace->szDevPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to delete drbd %s", pSpace->szDevPath);
    }
    // Differing paths mean a volume inside a pool: only that volume goes, and the pool's group and
    // RAIDs stay. A space that owns its devices needs no separate step for cache info, which lies
    // in the superblocks DeleteOwnDevices removes.
    if (strcmp(pSpace->szDevPath, pSpace->szPoolPath) != 0) {
        if (KESTSpacePoolLvDelete(pSpace->szPoolPath, pSpace->szDevPath) != 0) {
            return -1;
        }
        if (KESTSpaceCacheInfoDelete(pSpace) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to delete cache info of space [%s]", pSpace->szDevPath);
            return -1;
        }
    } else if (DeleteOwnDevices(*pSpace) != 0) {
        return -1;
    }
    // Dumped last, so that the files describe the spaces as they are after the deletion.
    if (KESTSpaceMapFileDump() < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to re-dump files of space");
    }
    return 0;
}
