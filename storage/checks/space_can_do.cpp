/*
 * Decides whether a storage space as a whole permits a task, and with how many disks.
 * KESTSpaceCanDo first checks usability, arrays and status flags as the device type demands, then
 * leaves the verdict to the arrays through KESTSpaceIsRaidCanDo or, for hybrid and mixed spaces,
 * to rules of their own. The answer is 1 or 0, with -1 kept for a null space. The limit is
 * optional and may stay untouched, so a refusal says nothing through it.
 */
#include <algorithm>

#include "kest_space_check.h"
#include "qlib_log.h"

namespace {

// The first array of the space that permits the task: 1 with its limit, 0.
int AnyRaid(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limit)
{
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        // Each array fills a local limit, because KESTSpaceIsRaidCanDo can write one even when it
        // refuses; the caller's copy changes only on a permit.
        SPACE_DISK_LIMIT its = {};
        if (KESTSpaceIsRaidCanDo(task, node->pInfo, &its) == 1) {
            if (limit != nullptr) {
                *limit = its;
            }
            return 1;
        }
    }
    return 0;
}

void SetCounts(SPACE_DISK_LIMIT *limit, int maximum, int minimum)
{
    if (limit != nullptr) {
        limit->maxDisks = maximum;
        limit->minDisks = minimum;
    }
}

int Hybrid(int task, const SPACE_INFO *space, int flags, SPACE_DISK_LIMIT *limit)
{
    switch (task) {
    case 3:
        return 1;
    case SPACE_TASK_REPAIR: {
        // Only the degraded bit is tested here, so other flags may be set beside it.
        if ((flags & SPACE_FLAG_DEGRADED) == 0) {
            return 0;
        }
        int missing = 0;
        for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
            if (node->pInfo != nullptr) {
                // The array with the largest gap sets the maximum: gaps of 1 and 2 disks give 2,
                // not 3.
                missing = std::max(missing, node->pInfo->designedDisks - node->pInfo->activeDisks);
            }
        }
        SetCounts(limit, missing, 1);
        return 1;
    }
    case SPACE_TASK_EXPAND:
        if (flags != 0) {
            return 0;
        }
        SetCounts(limit, SPACE_DISK_ANY_COUNT, 1);
        return 1;
    case 21:
        return flags == 0 && AnyRaid(21, space, nullptr) == 1 ? 1 : 0;
    default:
        return 0;
    }
}

// An old expansion-unit array of mixed disks.
int EboxMixed(int task, const SPACE_INFO *space, int flags, bool usable, SPACE_DISK_LIMIT *limit)
{
    switch (task) {
    case SPACE_TASK_EXPAND:
    case 6:
        if (flags != 0 || AnyRaid(task, space, nullptr) != 1) {
            return 0;
        }
        SetCounts(limit, SPACE_DISK_ANY_COUNT,
                  task == SPACE_TASK_EXPAND ? 1 : SPACE_DISK_ANY_COUNT);
        return 1;
    case SPACE_TASK_REPAIR: {
        if (!usable) {
            return 0;
        }
        int permitting = 0;
        int sum = 0;
        for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
            SPACE_DISK_LIMIT its = {};
            if (KESTSpaceIsRaidCanDo(task, node->pInfo, &its) == 1) {
                ++permitting;
                // Here the gaps add up, unlike in a hybrid space: arrays lacking 1 and 2 disks
                // allow 3, and the minimum stays 1.
                sum += its.maxDisks;
            }
        }
        if (permitting == 0) {
            return 0;
        }
        SetCounts(limit, sum, 1);
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

int KESTSpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_DISK_LIMIT *pLimit)
{
    if (pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters for task: %d", task);
        return -1;
    }
    const bool usable = KESTSpaceIsUnusable(pSpace) == 0;
    const bool raids = pSpace->pRaidList != nullptr;
    const int flags = pSpace->status.flags;
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_TYPE_HYBRID:
        return usable && raids ? Hybrid(task, pSpace, flags, pLimit) : 0;
    case SPACE_DEVICE_TYPE_CUSTOM:
    case SPACE_DEVICE_TYPE_EBOX:
        // The flags must match exactly: repair needs the degraded flag and no other, and other
        // tasks need none.
        if (!usable || !raids || flags != (task == SPACE_TASK_REPAIR ? SPACE_FLAG_DEGRADED : 0)) {
            return 0;
        }
        return AnyRaid(task, pSpace, pLimit);
    case SPACE_DEVICE_TYPE_EBOX_MIXED:
        return raids ? EboxMixed(task, pSpace, flags, usable, pLimit) : 0;
    case SPACE_DEVICE_TYPE_MULTIPLE:
        if (!usable || !raids) {
            return 0;
        }
        switch (task) {
        case SPACE_TASK_REPAIR:
            if (flags != SPACE_FLAG_DEGRADED) {
                return 0;
            }
            break;
        case SPACE_TASK_EXPAND:
        case 21:
            if (flags != 0) {
                return 0;
            }
            break;
        // Task 6 skips the flag test; each array's own status still decides.
        case 6:
            break;
        default:
            return 0;
        }
        return AnyRaid(task, pSpace, pLimit);
    default:
        return 0;
    }
}
