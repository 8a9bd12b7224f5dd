/*
 * Turns an expansion plan into a list of RAID actions, without touching a RAID itself. Each plan
 * node is matched by partition number to the space's RAIDs: no match may create a RAID, a match is
 * repaired, converted or grown. Nodes are worked on in place, as disks given to an action are
 * shifted off the node and the rest go to the next decision. The caller gets the whole list or, on
 * failure, null.
 */
#include <cstdio>

#include "kest_space_expand.h"
#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_raid_action_build.h"

namespace {

// The repair action of a degraded RAID: the node's first disk.
int RepairActionDecide(const RAID_INFO *raid, SPACE_PARTITION *node, SPACE_RAID_ACTION **actions)
{
    SPACE_RAID_ACTION *action = kest::storage::RaidActionFor(SPACE_TASK_REPAIR, raid, node);
    if (action == nullptr || !kest::storage::RaidActionAddPartition(
                                 action, QLIBCSzListItem(node->pDisks, 0), node->partNo)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to search partition number in space RAID: part number = %d ",
                 node->partNo);
        KESTSpaceRaidActionFree(action);
        return -1;
    }
    // The disk is spent only once the action holds its path, so that a later growth decision does
    // not use it again.
    QLIBCSzListShift(node->pDisks);
    KESTSpaceRaidActionPush(actions, action);
    return 0;
}

// The node's disks for a RAID in any state but crashed, by its level.
int ExistingRaidDecide(const RAID_INFO *raid, SPACE_PARTITION *node, SPACE_RAID_ACTION **actions)
{
    if (raid->level == RAID_LEVEL_RAID5 || raid->level == RAID_LEVEL_RAID6) {
        return KESTSpaceRaidExpandActionDecide(raid, node, actions);
    }
    if (raid->level == RAID_LEVEL_RAID1) {
        if (KESTSpaceRaid1ActionDecide(raid, node, actions) != 0) {
            return -1;
        }
        // The RAID 1 step uses one node disk at most; what is left becomes a growth of the same
        // RAID. With one designed member and three new disks, the first goes to the migration and
        // two remain for this call.
        return QLIBCSzListCount(node->pDisks) > 0
                   ? KESTSpaceRaidExpandActionDecide(raid, node, actions)
                   : 0;
    }
    QLIB_LOG(LOG_ERR, "%s:%d TQV RAID should not contains RAID other than RAID 1/5/6");
    QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
    return -1;
}

// A new RAID over the node's disks, named by the nth unused md path: the
// RAIDs of one plan do not exist yet, so each takes the next name.
int CreateActionDecide(const SPACE_INFO *space, SPACE_PARTITION *node, int nth,
                       SPACE_RAID_ACTION **actions, bool *created)
{
    *created = false;
    int minimal = kest::storage::MinimalLayerDisks(space->redundancy);
    if (minimal < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get minimal disk for TQV");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int disks = QLIBCSzListCount(node->pDisks);
    // Too few disks is no error: the layer is passed over and created stays false, so the next new
    // RAID can still take this name.
    if (disks < minimal) {
        return 0;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(128);
    if (names == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=%X", QLIBCErrGet());
        return -1;
    }
    // Asks for nth paths and takes the last. The second RAID of a plan asks for two and uses item
    // 1, since the first RAID has claimed item 0 but is not on the system yet.
    if (KESTSpacePathUnusedGet(SPACE_UNUSED_MD, nth, &names) != 0 ||
        QLIBCSzListCount(names) < nth) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get unused RAID Path");
        QLIBCSzListFree(names);
        return -1;
    }
    RAID_INFO named{};
    // The name is copied out before the list that owns it is freed.
    snprintf(named.szDevPath, sizeof named.szDevPath, "%s", QLIBCSzListItem(names, nth - 1));
    QLIBCSzListFree(names);
    if (space->redundancy == 2) {
        named.level = RAID_LEVEL_RAID6;
    } else {
        // With redundancy 1, two disks make a RAID 1 and three or more a RAID 5.
        named.level = disks < 3 ? RAID_LEVEL_RAID1 : RAID_LEVEL_RAID5;
    }
    SPACE_RAID_ACTION *action = kest::storage::RaidActionFor(SPACE_TASK_CREATE, &named, node);
    // Unlike the other decisions, this one leaves the disks in the node.
    if (action == nullptr || !kest::storage::RaidActionAddNodeDisks(action, node)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to search partition number in space RAID: part number = %d ",
                 node->partNo);
        KESTSpaceRaidActionFree(action);
        return -1;
    }
    KESTSpaceRaidActionPush(actions, action);
    *created = true;
    return 0;
}

// Decides one plan node. creates counts the RAIDs planned so far and rises only when an action was
// really added.
int NodeDecide(const SPACE_INFO *space, SPACE_PARTITION *node, int *creates,
               SPACE_RAID_ACTION **actions)
{
    RAID_INFO *raid = nullptr;
    const RAID_SEARCH_FILTER byPartNo = {nullptr, nullptr, &node->partNo, 0};
    int found = KESTRaidListSearch(space->pRaidList, &byPartNo, &raid);
    if (found < 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to search partition number in space RAID: part number = %d ",
                 node->partNo);
        return -1;
    }
    if (found == 0) {
        bool created = false;
        if (CreateActionDecide(space, node, *creates + 1, actions, &created) != 0) {
            return -1;
        }
        *creates += created ? 1 : 0;
        return 0;
    }
    // A crashed RAID ends the whole decision, even if other nodes could still be handled.
    if (raid->status == RAID_STATUS_CRASHED) {
        QLIB_LOG(LOG_ERR, "%s:%d RAID should not be crashed");
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return -1;
    }
    // A degraded RAID gets its missing disk before any growth. With two new disks for a degraded
    // RAID 5, the first repairs it and the second goes on to ExistingRaidDecide. A degraded RAID 1
    // with several new disks takes the RAID 1 step instead of a plain repair.
    if (raid->status == RAID_STATUS_DEGRADED && QLIBCSzListCount(node->pDisks) > 0) {
        if (raid->level == RAID_LEVEL_RAID1 && QLIBCSzListCount(node->pDisks) > 1) {
            if (KESTSpaceRaid1ActionDecide(raid, node, actions) != 0 ||
                KESTSpaceRaidExpandActionDecide(raid, node, actions) != 0) {
                return -1;
            }
        } else if (RepairActionDecide(raid, node, actions) != 0) {
            return -1;
        }
    }
    // Counted again because the steps above may have used up the disks; an empty node is finished.
    return QLIBCSzListCount(node->pDisks) > 0 ? ExistingRaidDecide(raid, node, actions) : 0;
}

}  // namespace

int KESTSpaceRaidActionDecide(int task, const SPACE_INFO *pSpace, SPACE_PARTITION *pPlan,
                              SPACE_RAID_ACTION **ppActions)
{
    if (pSpace == nullptr || pPlan == nullptr || ppActions == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *ppActions = nullptr;
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_TYPE_HYBRID:
        break;
    case SPACE_DEVICE_TYPE_CUSTOM:
    case SPACE_DEVICE_TYPE_MULTIPLE:
        QLIB_LOG(LOG_ERR, "%s:%d Not support customize and Multiple RAID yet");
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return -1;
    case SPACE_DEVICE_TYPE_SINGLE:
        QLIB_LOG(LOG_ERR, "%s:%d Single Disk Space can not decide RAID action");
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return -1;
    case SPACE_DEVICE_TYPE_EBOX:
    case SPACE_DEVICE_TYPE_EBOX_MIXED:
        QLIB_LOG(LOG_ERR, "%s:%d Not support old EBox RAID yet");
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return -1;
    // Other device types succeed with an empty action list.
    default:
        return 0;
    }
    // The task is only checked here; the decisions below are the same for repair and expansion.
    if (task != SPACE_TASK_REPAIR && task != SPACE_TASK_EXPAND) {
        QLIB_LOG(LOG_ERR, "%s:%d Not support task for sysdef RAID: %d", task);
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return -1;
    }
    SPACE_RAID_ACTION *actions = nullptr;
    int creates = 0;
    for (SPACE_PARTITION *node = pPlan; node != nullptr; node = node->pNext) {
        if (NodeDecide(pSpace, node, &creates, &actions) != 0) {
            // Actions of earlier nodes are dropped too, but the disks shifted off those nodes are
            // not put back.
            KESTSpaceRaidActionFree(actions);
            return -1;
        }
    }
    *ppActions = actions;
    return 0;
}
