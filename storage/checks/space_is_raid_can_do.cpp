/*
 * Decides whether one array permits a task and how many disks the task may take. An array that has
 * a nonzero sync state, has crashed or rebuilding disks, or is degraded for a task other than
 * repair is refused at once, leaving the limit untouched. Otherwise the level, the status and the
 * disk counts select an answer, whose counts and member size are written even when the task is
 * refused.
 */
#include "kest_space_check.h"
#include "qlib_log.h"

namespace {

struct Answer {
    bool permitted = false;
    int minimum = 0;
    int maximum = 0;
};

Answer Permit(int minimum, int maximum)
{
    return {true, minimum, maximum};
}

}  // namespace

int KESTSpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_DISK_LIMIT *pLimit)
{
    if (pRaid == nullptr) {
        return 0;
    }
    const bool degraded = pRaid->status == RAID_STATUS_DEGRADED;
    if (pRaid->sync.state != 0 ||
        KESTRaidDiskCount(pRaid->pDiskList, RAID_DISK_CRASHED | RAID_DISK_REBUILDING) > 0 ||
        (degraded && task != SPACE_TASK_REPAIR)) {
        return 0;
    }
    const int level = pRaid->level;
    const int designed = pRaid->designedDisks;
    const bool normal = pRaid->status == RAID_STATUS_NORMAL;
    const bool spare = KESTRaidDiskCount(pRaid->pDiskList, RAID_DISK_SPARE) > 0;
    Answer answer;
    switch (task) {
    case SPACE_TASK_REPAIR: {
        // Four designed disks with three normal ones leave one missing, so exactly one disk is
        // accepted.
        int missing = designed - KESTRaidDiskCount(pRaid->pDiskList, RAID_DISK_NORMAL);
        if (degraded) {
            answer = missing >= 1 ? Permit(1, missing) : Answer{false, 0, missing};
        }
        break;
    }
    case SPACE_TASK_EXPAND:
        if ((level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6 ||
             level == RAID_LEVEL_LINEAR) &&
            normal) {
            answer = Permit(1, SPACE_DISK_ANY_COUNT);
        }
        break;
    case 6:
        if (normal && level != RAID_LEVEL_RAID0 && level != RAID_LEVEL_RAID10 &&
            level != RAID_LEVEL_LINEAR) {
            answer = Permit(0, 0);
        }
        break;
    case SPACE_TASK_RAID1_MORE_DISKS:
        if (level == RAID_LEVEL_RAID1 && designed == 1) {
            answer = Permit(1, 3);
        }
        break;
    case SPACE_TASK_RAID1_TO_RAID5:
        if (level == RAID_LEVEL_RAID1) {
            // The task needs three disks in total: one designed disk asks for 2 more, two ask for
            // 1, three or more for none.
            answer = Permit(designed >= 3 ? 0 : 3 - designed, SPACE_DISK_ANY_COUNT);
        }
        break;
    case 9:
        if (level == RAID_LEVEL_RAID5) {
            answer = Permit(spare ? 0 : 1, SPACE_DISK_ANY_COUNT);
        }
        break;
    case 10:
        if (level == RAID_LEVEL_RAID1 && designed >= 2 && designed <= 3) {
            // The array may grow to four disks: two designed allow 1 or 2 more, three allow 1.
            answer = Permit(1, 4 - designed);
        }
        break;
    case 11:
        if (level == RAID_LEVEL_RAID1) {
            // Brings the mirror to at least four disks, so two designed need 2 more.
            answer = Permit(4 - designed, SPACE_DISK_ANY_COUNT);
        } else if (level == RAID_LEVEL_RAID5 && !spare) {
            answer = Permit(1, 1);
        }
        break;
    case 21:
        if ((level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6) && normal) {
            answer = Permit(0, 0);
        }
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: task: %d", task);
        break;
    }
    if (pLimit != nullptr) {
        pLimit->maxDisks = answer.maximum;
        pLimit->minDisks = answer.minimum;
        pLimit->memberSize = pRaid->usedDevSize;
    }
    return answer.permitted ? 1 : 0;
}
