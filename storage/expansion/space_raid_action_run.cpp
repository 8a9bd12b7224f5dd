// The expansion engine: a space's arrays repaired, migrated, grown or added by plan.

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "kest_space_expand.h"
#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_raid_action_build.h"

namespace {

struct ListFree {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};
using List = std::unique_ptr<QLIBSZLIST, ListFree>;

struct ActionsFree {
    void operator()(SPACE_RAID_ACTION *actions) const { KESTSpaceRaidActionFree(actions); }
};

// The RAIDs whose bad-sector remapping the run switched on, switched off
// again however the run ends.
class RemapGuard {
public:
    // The allocation can fail, so Ok must be asked before the first On.
    RemapGuard() : raids_(QLIBCSzListAlloc(128)) {}
    // Runs on each return path of the run, while the list still holds the names.
    ~RemapGuard()
    {
        for (int i = 0; i < QLIBCSzListCount(raids_.get()); ++i) {
            const char *raid = QLIBCSzListItem(raids_.get(), i);
            QLIB_LOG(LOG_ERR, "%s:%d close bad sector of RAID: %s", raid);
            KESTRaidBadSectorRemap(raid, 0);
        }
    }
    bool Ok() const { return raids_ != nullptr; }
    void On(const char *raid)
    {
        QLIB_LOG(LOG_ERR, "%s:%d open bad sector of RAID: %s", raid);
        // Only a RAID whose remapping was really switched on is remembered, so the destructor
        // leaves others alone.
        if (KESTRaidBadSectorRemap(raid, 1) == 0) {
            QLIBSZLIST *raids = raids_.release();
            QLIBCSzListPush(&raids, raid);
            raids_.reset(raids);
        }
    }

private:
    List raids_;
};

// Adds text to an owned list. The library's push takes the address of the list pointer and may
// change it, so ownership is released for the call and taken back with whatever pointer results,
// also when the push fails.
bool Push(List &list, const char *text)
{
    QLIBSZLIST *raw = list.release();
    bool pushed = QLIBCSzListPush(&raw, text) >= 0;
    list.reset(raw);
    return pushed;
}

// The states in which a rebuild wait may end well. Redundancy 1 needs a normal RAID; redundancy 2
// also accepts a degraded one, which can still have a redundant disk left.
int AcceptedMask(int redundancy)
{
    if (redundancy == 1) {
        return RAID_STATUS_NORMAL;
    }
    if (redundancy == 2) {
        return RAID_STATUS_NORMAL | RAID_STATUS_DEGRADED;
    }
    QLIB_LOG(LOG_ERR, "%s:%d redundant disk count (%d) should be 1 or 2", redundancy);
    return -1;
}

bool HasDevices(const SPACE_RAID_ACTION *action)
{
    if (QLIBCSzListCount(action->pDevices) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return true;
}

// The running RAID of an action that needs devices, or null (logged). The
// caller frees it.
RAID_INFO *ActionRaid(const SPACE_RAID_ACTION *action)
{
    if (!HasDevices(action)) {
        return nullptr;
    }
    RAID_INFO *raid = nullptr;
    // Exactly 1 counts as found; other results are treated as failure.
    if (KESTRaidInfoGet(action->szRaidName, &raid) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get RAID info of '%s'", action->szRaidName);
        return nullptr;
    }
    return raid;
}

// Adds the action's devices to its RAID and raises the member count by as
// many.
bool GrowByDevices(const SPACE_EXPAND_CTX *ctx, const SPACE_RAID_ACTION *action)
{
    RAID_INFO *raid = ActionRaid(action);
    if (raid == nullptr) {
        return false;
    }
    // The lookup only proves that the RAID is there before disks are added; its details are not
    // needed.
    KESTRaidInfoFree(raid);
    // Disks must join before the count is raised, as an md array can only spread over members it
    // already has.
    if (KESTSpaceRaidAddDisk(ctx, action, action->pDevices) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add disk into RAID: %s", action->szRaidName);
        return false;
    }
    // This is the increase, not the new total: two devices for a RAID of four pass 2.
    int added = QLIBCSzListCount(action->pDevices);
    if (KESTRaidDevCountChange(action->szRaidName, added) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to change disk count (%d) of RAID [%s]", added,
                 action->szRaidName);
        return false;
    }
    return true;
}

// Converts the action's RAID 1 using one device, the first in pDevices. By
// KESTSpaceRaid1ActionDecide that is the second member of a complete pair, or else a new disk's
// partition.
bool MigrateToRaid5(const SPACE_EXPAND_CTX *ctx, const SPACE_RAID_ACTION *action)
{
    std::unique_ptr<RAID_INFO, void (*)(RAID_INFO *)> raid(ActionRaid(action), KESTRaidInfoFree);
    if (raid == nullptr) {
        return false;
    }
    if (raid->pDiskList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    // The request borrows from raid, including the first member's path, so raid must live until
    // the migration call returns.
    const SPACE_MIGRATE_RAID1_TO_5 request = {ctx->pSpace, raid.get(), raid->pDiskList->szDevPath,
                                              QLIBCSzListItem(action->pDevices, 0),
                                              ctx->pfnProgress};
    if (KESTSpaceMigrateRaid1To5(&request) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to migrate '%s' from RAID 1 to RAID 5", action->szRaidName);
        return false;
    }
    return true;
}

// The changes to existing RAIDs; each RAID changed joins the list.
bool FirstStage(const SPACE_EXPAND_CTX *ctx, const SPACE_RAID_ACTION *actions, List &changed)
{
    for (const SPACE_RAID_ACTION *action = actions; action != nullptr; action = action->pNext) {
        // A break leads to the push below the switch, while continue skips it, so creations and
        // growths are left out of this stage's list.
        switch (action->task) {
        case SPACE_TASK_RAID1_MORE_DISKS:
            // One device added to a RAID designed for one disk gives the two-disk mirror.
            if (!GrowByDevices(ctx, action)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to migrate Basic to RAID 1: [%s]",
                         action->szRaidName);
                return false;
            }
            break;
        case SPACE_TASK_RAID1_TO_RAID5:
            if (!MigrateToRaid5(ctx, action)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to migrate RAID 1 to RAID 5: [%s] with disk [%s]",
                         action->szRaidName,
                         QLIBCSzListCount(action->pDevices) > 0
                             ? QLIBCSzListItem(action->pDevices, 0)
                             : "");
                return false;
            }
            QLIBCSzListClear(changed.get());
            break;
        case SPACE_TASK_REPAIR:
            // A repair fills an empty place, so the member count stays as it is, unlike in
            // GrowByDevices.
            if (KESTSpaceRaidAddDisk(ctx, action, action->pDevices) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to add disk into RAID: %s", action->szRaidName);
                return false;
            }
            break;
        case SPACE_TASK_CREATE:
        case SPACE_TASK_EXPAND:
            continue;
        default:
            // An unknown task is logged and passed over; it does not fail the run.
            QLIB_LOG(LOG_ERR, "%s:%d unknown task: %d", action->task);
            continue;
        }
        if (!Push(changed, action->szRaidName)) {
            return false;
        }
    }
    return true;
}

// Waits for the RAIDs of the given tasks one after another, in list order, and stops at the first
// failure. Names are read from the actions, so created RAIDs must already carry their real path.
bool WaitForTasks(const SPACE_RAID_ACTION *actions, std::initializer_list<int> tasks, int mask)
{
    for (const SPACE_RAID_ACTION *action = actions; action != nullptr; action = action->pNext) {
        bool wanted = false;
        for (int task : tasks) {
            wanted = wanted || action->task == task;
        }
        if (wanted && KESTRaidRebuildWait(action->szRaidName, mask) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d RAID '%s' rebuilding err. Stop waiting", action->szRaidName);
            return false;
        }
    }
    return true;
}

// Creates the RAID of one action under a path looked up now, and writes that path back into the
// action.
bool CreateRaid(const SPACE_EXPAND_CTX *ctx, SPACE_RAID_ACTION *action, RemapGuard &remap)
{
    if (!HasDevices(action)) {
        return false;
    }
    int minimal = kest::storage::MinimalLayerDisks(ctx->pSpace->redundancy);
    if (minimal < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Get no minimal disk for TQV");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    // The plan skipped layers this small, but the count is checked again before a RAID is made.
    // With redundancy 2, three devices are refused.
    if (QLIBCSzListCount(action->pDevices) < minimal) {
        QLIB_LOG(LOG_ERR, "%s:%d Partition counts should >= %d", minimal);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    List names(QLIBCSzListAlloc(128));
    if (names == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=%X", QLIBCErrGet());
        return false;
    }
    // Ownership is released for the call, for the same reason as in Push.
    QLIBSZLIST *raw = names.release();
    // One path is enough here: RAIDs made earlier in this run already exist, so their paths are no
    // longer unused. The name given while planning is not relied on.
    int fetched = KESTSpacePathUnusedGet(SPACE_UNUSED_MD, 1, &raw);
    names.reset(raw);
    if (fetched != 0 || QLIBCSzListCount(names.get()) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get unused RAID path for creating RAID-0");
        return false;
    }
    const char *path = QLIBCSzListItem(names.get(), 0);
    if (KESTSpaceExpandByCreateRaid(ctx->pSpace, path, action->level, action->pDevices) != 0) {
        return false;
    }
    // The path belongs to names and ends with this function, so it is copied. The later wait and
    // the progress event read it from the action.
    snprintf(action->szRaidName, sizeof action->szRaidName, "%s", path);
    // Remapping is switched on only after the RAID exists, and stays on until the guard goes at
    // the end of the run.
    remap.On(action->szRaidName);
    return true;
}

// The new RAIDs and the growths; each RAID joins the list.
bool ThirdStage(const SPACE_EXPAND_CTX *ctx, SPACE_RAID_ACTION *actions, List &changed,
                RemapGuard &remap)
{
    for (SPACE_RAID_ACTION *action = actions; action != nullptr; action = action->pNext) {
        if (action->task == SPACE_TASK_CREATE) {
            if (!CreateRaid(ctx, action, remap)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to create RAID 5 to expand");
                return false;
            }
        } else if (action->task == SPACE_TASK_EXPAND) {
            if (!GrowByDevices(ctx, action)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to expand RAID [%s] by add disks",
                         action->szRaidName);
                return false;
            }
        } else {
            // Tasks of the first stage are already done and must not enter this stage's list.
            continue;
        }
        if (!Push(changed, action->szRaidName)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Decides the actions for a plan and carries them out in order: change existing RAIDs, wait,
// create and grow, write the map file, wait again. Returns 0, or -1 at the first failure; steps
// already done are not rolled back here. Deciding takes disks off the plan's nodes, so the same
// plan cannot be used for a second run.
int KESTSpaceRaidActionRun(const SPACE_EXPAND_CTX *pCtx, SPACE_PARTITION *pPlan)
{
    if (pCtx == nullptr || pCtx->pSpace == nullptr || pPlan == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Both waits use this one mask.
    const int mask = AcceptedMask(pCtx->pSpace->redundancy);
    SPACE_RAID_ACTION *decided = nullptr;
    if (KESTSpaceRaidActionDecide(SPACE_TASK_EXPAND, pCtx->pSpace, pPlan, &decided) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to decide partition");
        return -1;
    }
    // Takes ownership at once, so that each return below frees the whole list.
    std::unique_ptr<SPACE_RAID_ACTION, ActionsFree> actions(decided);
    List changed(QLIBCSzListAlloc(128));
    // Being local to the run, the guard switches remapping off after the last wait or on an
    // earlier return.
    RemapGuard remap;
    if (changed == nullptr || !remap.Ok()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc RAID path list");
        return -1;
    }
    if (!FirstStage(pCtx, actions.get(), changed)) {
        return -1;
    }
    // The event lends the list for the length of the call; it is cleared and filled again further
    // down.
    KESTSpaceProgressSend(pCtx, SPACE_EVENT_RAIDS_CHANGED, changed.get());
    // The first changes must finish before the next stage, as a growth may concern a RAID that has
    // just been repaired or converted and is still rebuilding.
    if (!WaitForTasks(actions.get(),
                      {SPACE_TASK_REPAIR, SPACE_TASK_RAID1_TO_RAID5, SPACE_TASK_RAID1_MORE_DISKS},
                      mask)) {
        return -1;
    }
    // Emptied so that the second event names only RAIDs created or grown in the next stage.
    QLIBCSzListClear(changed.get());
    if (!ThirdStage(pCtx, actions.get(), changed, remap)) {
        return -1;
    }
    KESTSpaceProgressSend(pCtx, SPACE_EVENT_RAIDS_GROWN, changed.get());
    // The map file is written as soon as the new RAIDs exist, before the wait for their rebuild.
    // If writing fails, the run ends without that wait.
    if (KESTSpaceMapFileDump() < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to dump map file for space: '%s' ",
                 pCtx->pSpace->szSpacePath);
        return -1;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [Info] Success Dump map file");
    // The run returns success only when these rebuilds have ended too; until then the guard keeps
    // remapping on for the new RAIDs.
    if (!WaitForTasks(actions.get(), {SPACE_TASK_CREATE, SPACE_TASK_EXPAND}, mask)) {
        return -1;
    }
    return 0;
}
