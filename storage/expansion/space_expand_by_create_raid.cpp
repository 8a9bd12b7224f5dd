/*
 * Grows a space by building a new RAID from the given partitions and adding it to the space's
 * volume group. The order is fixed: create the array, see that it is active, make it a physical
 * volume, extend the group, write the superblocks, then let the volume take the new room. A failed
 * step returns -1, except for the superblocks, whose failures are only logged.
 */
#include <cstdio>

#include "kest_disk.h"
#include "kest_space_block.h"
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_group_path.h"

namespace {

// A new RAID that did not come up is taken apart again.
void RemoveInactive(const char *mdPath, int state)
{
    QLIB_LOG(
        LOG_ERR,
        "%s:%d Chech RAID [%s] state result is [%d], not active right after creation, stop it. (0x%X)",
        mdPath, state, QLIBCErrGet());
    // KESTRaidRemove works from a full record, not a path, so the array's info is read back first.
    RAID_INFO *info = nullptr;
    int read = KESTRaidInfoGet(mdPath, &info);
    if (read != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Get RAID [%s] info result is [%d], fail to get RAID info. (0x%X)",
                 mdPath, read, QLIBCErrGet());
        return;
    }
    if (KESTRaidRemove(info) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to remove RAID [%s]. (0x%X)", mdPath, QLIBCErrGet());
    }
    KESTRaidInfoFree(info);
}

// The space's block, naming the new RAID, on the space's disks and on the
// new devices' disks; a failure is only logged.
void WriteBlocks(const SPACE_INFO *space, const char *mdPath, const QLIBSZLIST *devices)
{
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    if (block == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space block");
        return;
    }
    SPACE_BLOCK_SPEC wanted = {};
    wanted.mode = SPACE_BLOCK_FROM_SPACE;
    wanted.pSpace = space;
    wanted.szAddRaidPath = mdPath;
    PQLIBSZLIST disks = QLIBCSzListAlloc(128);
    if (KESTSpaceBlockInit(&wanted, block) != 0 || KESTSpaceBlockSet(space, block) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set kest block on space [%s]", space->szSpacePath);
    }
    // The block goes on whole disks, so each partition is turned into its disk. One failure ends
    // the loop, and then none of the new disks is written.
    bool listed = disks != nullptr;
    for (int i = 0; listed && i < QLIBCSzListCount(devices); ++i) {
        char disk[128];
        listed = KESTDiskPartitionNumRemove(QLIBCSzListItem(devices, i), disk, sizeof disk) == 0 &&
                 QLIBCSzListPush(&disks, disk) >= 0;
    }
    if (!listed || KESTSpaceDiskBlockSet(disks, block) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set kest block");
    }
    QLIBCSzListFree(disks);
    KESTSpaceBlockFree(block);
}

}  // namespace

int KESTSpaceExpandByCreateRaid(const SPACE_INFO *pSpace, const char *szMdPath, int level,
                                const QLIBSZLIST *pDevices)
{
    if (pSpace == nullptr || pSpace->pRaidList == nullptr || pSpace->pRaidList->pInfo == nullptr ||
        szMdPath == nullptr || pDevices == nullptr || QLIBCSzListCount(pDevices) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters type");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The new array takes the metadata version of the space's first RAID, which is why the check
    // above insists on one.
    const RAID_INFO *first = pSpace->pRaidList->pInfo;
    const int metaVersion[2] = {first->majorVersion, first->minorVersion};
    PQLIBSZLIST members = QLIBCSzListAlloc(128);
    if (members == nullptr || QLIBCSzListOr(&members, pDevices, 0) == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create RAID on '%s'. Device count=%d", szMdPath,
                 QLIBCSzListCount(pDevices));
        QLIBCSzListFree(members);
        return -1;
    }
    // The 1 is what the RAID 1 migration passes for members not taken as in sync. The 0 after it
    // stands where the migration gives a data offset, so no particular offset is asked for.
    const RAID_CREATE_SPEC create = {szMdPath, metaVersion, level, 0, QLIBCSzListCount(pDevices),
                                     0,        members,     1,     0};
    int created = KESTRaidCreate(&create);
    QLIBCSzListFree(members);
    if (created != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create RAID on '%s'. Device count=%d", szMdPath,
                 QLIBCSzListCount(pDevices));
        return -1;
    }
    int state = KESTRaidCheckActive(szMdPath);
    // Both 0 and negative results count as not active.
    if (state < 1) {
        RemoveInactive(szMdPath, state);
        return -1;
    }
    char vgPath[LVM_PATH_SIZE];
    if (KESTLvmPvCreate(szMdPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create pv on %s ", szMdPath);
        return -1;
    }
    // SpaceGroupPath must run first: it empties vgPath before anything else, so the log line has a
    // valid string even when there is no group.
    if (!kest::storage::SpaceGroupPath(pSpace, vgPath) || KESTLvmVgExpand(vgPath, szMdPath) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into %s ", szMdPath, vgPath);
        return -1;
    }
    WriteBlocks(pSpace, szMdPath, pDevices);
    // A pool's new room stays in the group for its volumes; in any other space the volume named
    // "lv" grows at once.
    if (pSpace->spaceType != SPACE_TYPE_POOL && KESTLvmLvExpand(vgPath, "lv", 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to expand %s", vgPath);
        return -1;
    }
    return 0;
}
