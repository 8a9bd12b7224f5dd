/*
 * Picks the next step for a RAID 1 that is to take new disks: grow into a two-disk mirror, or
 * migrate to RAID 5. The designed member count decides, and the action gets exactly one partition.
 * A disk leaves pNode->pDisks only if it was used and the action was built, so on failure the node
 * is unchanged and on success the caller can place the disks that remain.
 */
#include <string>

#include "kest_disk.h"
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_raid_action_build.h"

int KESTSpaceRaid1ActionDecide(const RAID_INFO *pRaid, SPACE_PARTITION *pNode,
                               SPACE_RAID_ACTION **ppActions)
{
    if (pRaid == nullptr || pNode == nullptr || ppActions == nullptr ||
        pRaid->level != RAID_LEVEL_RAID1 || QLIBCSzListCount(pNode->pDisks) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: level:%d, number of disk: %d",
                 pRaid != nullptr ? pRaid->level : 0,
                 pNode != nullptr ? QLIBCSzListCount(pNode->pDisks) : 0);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int task = SPACE_TASK_RAID1_TO_RAID5;
    bool takeNodeDisk = true;
    // A copy is held because secondDisk below goes out of scope before the partition path is
    // built.
    std::string disk = QLIBCSzListItem(pNode->pDisks, 0);
    // With one designed member, a single new disk makes the mirror a pair. With two new disks, the
    // first goes into the RAID 5 migration and the second stays in the node.
    if (pRaid->designedDisks == 1) {
        task = QLIBCSzListCount(pNode->pDisks) == 1 ? SPACE_TASK_RAID1_MORE_DISKS
                                                    : SPACE_TASK_RAID1_TO_RAID5;
    } else if (pRaid->designedDisks == 2) {
        const RAID_DISK_INFO *second =
            pRaid->pDiskList != nullptr ? pRaid->pDiskList->pNext : nullptr;
        // A pair with both members present migrates using its own second member, so no node disk
        // is spent. For /dev/sdb6 the number is stripped here, and RaidActionAddPartition appends
        // pNode->partNo again.
        if (second != nullptr) {
            char secondDisk[RAID_PATH_SIZE];
            if (KESTDiskPartitionNumRemove(second->szDevPath, secondDisk, sizeof secondDisk) != 0) {
                QLIB_LOG(LOG_ERR,
                         "%s:%d Failed to search partition number in space RAID: part number = %d ",
                         pNode->partNo);
                return -1;
            }
            disk = secondDisk;
            takeNodeDisk = false;
        } else if (pRaid->status != RAID_STATUS_DEGRADED) {
            // A lone visible member is accepted only in a degraded pair, which then uses the
            // node's first disk.
            QLIB_LOG(LOG_ERR, "%s:%d illegal designed disk count: %d , only 1 disk has been seen",
                     pRaid->designedDisks);
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d illegal designed disk count: %d ", pRaid->designedDisks);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_RAID_ACTION *action = kest::storage::RaidActionFor(task, pRaid, pNode);
    if (action == nullptr ||
        !kest::storage::RaidActionAddPartition(action, disk.c_str(), pNode->partNo)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to search partition number in space RAID: part number = %d ",
                 pNode->partNo);
        KESTSpaceRaidActionFree(action);
        return -1;
    }
    if (takeNodeDisk) {
        QLIBCSzListShift(pNode->pDisks);
    }
    KESTSpaceRaidActionPush(ppActions, action);
    return 0;
}
