/*
 * Builds an expand action for one array from a partition node's disks and pushes it onto the
 * caller's list. Both failure paths return before the push.
 */
#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_raid_action_build.h"

int KESTSpaceRaidExpandActionDecide(const RAID_INFO *pRaid, SPACE_PARTITION *pNode,
                                    SPACE_RAID_ACTION **ppActions)
{
    if (pRaid == nullptr || pNode == nullptr || ppActions == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_RAID_ACTION *action = kest::storage::RaidActionFor(SPACE_TASK_EXPAND, pRaid, pNode);
    if (action == nullptr || !kest::storage::RaidActionAddNodeDisks(action, pNode)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to search partition number in space RAID: part number = %d ",
                 pNode->partNo);
        // The action is not on the caller's list yet, so it must be released here.
        KESTSpaceRaidActionFree(action);
        return -1;
    }
    KESTSpaceRaidActionPush(ppActions, action);
    // Reached only after the disks were added to the action.
    QLIBCSzListClear(pNode->pDisks);
    return 0;
}
