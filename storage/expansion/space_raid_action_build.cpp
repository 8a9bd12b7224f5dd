/*
 * Fills single actions for the deciding code and gives the minimum disk count of a layer.
 * RaidActionFor copies the RAID's name and level and the layer's size; the adders then turn disks
 * into partition paths in pDevices. When an adder fails the action still belongs to the caller,
 * perhaps with some devices already in it.
 */
#include "space_raid_action_build.h"

#include <cstring>

#include "kest_disk.h"
#include "qlib_log.h"

namespace kest::storage {

SPACE_RAID_ACTION *RaidActionFor(int task, const RAID_INFO *pRaid, const SPACE_PARTITION *pNode)
{
    SPACE_RAID_ACTION *action = KESTSpaceRaidActionAlloc();
    if (action == nullptr) {
        return nullptr;
    }
    action->task = task;
    action->level = pRaid->level;
    action->size = pNode->size;
    // md paths are short; a longer one is cut as the record's field cuts it.
    size_t length = strnlen(pRaid->szDevPath, sizeof action->szRaidName - 1);
    // No terminator is copied: the record was zeroed on allocation, and length stays at least one
    // byte below the field's size.
    memcpy(action->szRaidName, pRaid->szDevPath, length);
    return action;
}

bool RaidActionAddPartition(SPACE_RAID_ACTION *pAction, const char *szDisk, int partNo)
{
    char path[64];
    // The path is built first, so a failure there leaves the device list untouched.
    return KESTDiskDevicePartitionPathGet(szDisk, partNo, path, sizeof path) == 0 &&
           QLIBCSzListPush(&pAction->pDevices, path) >= 0;
}

bool RaidActionAddNodeDisks(SPACE_RAID_ACTION *pAction, const SPACE_PARTITION *pNode)
{
    for (int i = 0; i < QLIBCSzListCount(pNode->pDisks); ++i) {
        if (!RaidActionAddPartition(pAction, QLIBCSzListItem(pNode->pDisks, i), pNode->partNo)) {
            return false;
        }
    }
    return true;
}

int MinimalLayerDisks(int redundancy)
{
    if (redundancy == 1) {
        return 2;
    }
    if (redundancy == 2) {
        return 4;
    }
    QLIB_LOG(LOG_ERR, "%s:%d redundant disk count (%d) should be 1 or 2", redundancy);
    return -1;
}

}  // namespace kest::storage
