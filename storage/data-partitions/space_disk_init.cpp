/*
 * Takes new disks from a request to partitions ready for use. It plans the layout, writes system
 * and then data partitions, and hands back the partition paths, the plan, or both. Nothing is
 * written until the plan has succeeded. On failure the outputs are left untouched, but what was
 * already written to the disks is not undone.
 */
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Drops the nodes from the first number that is never made on: they have
// no partitions to hand out.
void DropUnmade(SPACE_PARTITION **ppPlan)
{
    // Walking the links, not the nodes, lets the cut also clear the head pointer when the first
    // node is already at the limit. CreateLogical stops at the same limit, so what remains was
    // really made.
    for (SPACE_PARTITION **link = ppPlan; *link != nullptr; link = &(*link)->pNext) {
        if ((*link)->partNo >= SPACE_PARTITION_LOGICAL_LIMIT) {
            KESTSpacePartitionListFree(*link);
            *link = nullptr;
            return;
        }
    }
}

// Writes the plan to the disks: true, or false (logged).
bool Prepare(const SPACE_DISK_INIT_SPEC *wanted, int type, SPACE_PARTITION **ppPlan)
{
    // Whole disks become members as they are: no table is written on them.
    if (type == SPACE_LAYOUT_WHOLE_DISK) {
        return true;
    }
    // This must come before the data partitions, because it can wipe every partition of a disk
    // that is not yet in the system arrays.
    if (KESTSpaceDiskSysPartitionCreateJoin(wanted->pDisks) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to init disks for system");
        return false;
    }
    // A disk already in the system arrays was not wiped by the step above, so old data partitions
    // may still be on it.
    KESTSpaceDiskDataPartitionClean(*ppPlan);
    if (KESTSpaceDiskDataPartitionCreate(type, *ppPlan) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create partition: %d", type);
        return false;
    }
    DropUnmade(ppPlan);
    return true;
}

}  // namespace

int KESTSpaceDiskInit(const SPACE_DISK_INIT_SPEC *pSpec, PQLIBSZLIST *ppPaths,
                      SPACE_PARTITION **ppPlan)
{
    if (pSpec == nullptr || (ppPaths == nullptr && ppPlan == nullptr)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: no disk");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_PARTITION *plan = nullptr;
    int type = 0;
    if (KESTSpaceDiskDataPartitionPlan(pSpec, &plan, &type) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to decide data partition layout: %d", type);
        return -1;
    }
    PQLIBSZLIST paths = nullptr;
    bool done = Prepare(pSpec, type, &plan);
    if (done && ppPaths != nullptr) {
        paths = QLIBCSzListAlloc(128);
        if (paths == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate list, errno=%X", QLIBCErrGet());
            done = false;
        } else if (KESTSpacePartitionDump2List(plan, &paths) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to dump partition element to list");
            done = false;
        }
    }
    if (!done) {
        QLIBCSzListFree(paths);
        KESTSpacePartitionListFree(plan);
        return -1;
    }
    if (ppPaths != nullptr) {
        *ppPaths = paths;
    }
    // The plan goes to a caller that asked for it; otherwise it has served its purpose and is
    // freed here.
    if (ppPlan != nullptr) {
        *ppPlan = plan;
    } else {
        KESTSpacePartitionListFree(plan);
    }
    return 0;
}
