#ifndef KEST_STORAGE_SPACE_CHECK_H
#define KEST_STORAGE_SPACE_CHECK_H

// Whether a storage task is possible on an array or a space, with how many
// more disks of what size, and whether offered disks qualify. Pure checks:
// nothing is changed.

#include <stdint.h>

#include "kest_raid.h"
#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

// Storage task codes the expansion carries out; the checks also answer for
// the codes 3, 6, 9, 10, 11 and 21.
#define SPACE_TASK_CREATE 1
#define SPACE_TASK_REPAIR 4            // add disks to a degraded RAID
#define SPACE_TASK_EXPAND 5            // grow a RAID by adding disks
#define SPACE_TASK_RAID1_MORE_DISKS 7  // a one-disk RAID 1 onto more disks
#define SPACE_TASK_RAID1_TO_RAID5 8

#define SPACE_DISK_ANY_COUNT 9999
#define SPACE_DISK_NO_LIMIT (-1)

typedef struct _SPACE_DISK_LIMIT {
    int32_t maxDisks;  // additional disks at most; below 0: no limit
    int32_t minDisks;
    uint64_t memberSize;  // bytes each new member must reach; 0: any
} SPACE_DISK_LIMIT;

typedef struct _SPACE_MINIMAL_DISK_SIZE_SPEC {
    const SPACE_INFO *pSpace;
    const char *szRaidPath;     // optional: that array alone
    const int *pLayoutVersion;  // the layout of the system area
} SPACE_MINIMAL_DISK_SIZE_SPEC;

#ifdef __cplusplus
static_assert(sizeof(SPACE_DISK_LIMIT) == 16 &&
                  __builtin_offsetof(SPACE_DISK_LIMIT, memberSize) == 8,
              "SPACE_DISK_LIMIT on every target");
#endif

QLIB_BEGIN_DECLS

// 1 when the array permits the task (the limit, which may be null, filled),
// else 0.
int KESTSpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_DISK_LIMIT *pLimit);
// The disk counts a new array of the level needs (maximum and minimum only).
void KESTSpaceRaidLevelDiskLimit(int level, SPACE_DISK_LIMIT *pLimit);
// 1 when the space permits the task, 0 when not, -1 for a null space.
int KESTSpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_DISK_LIMIT *pLimit);
// 0 when the disks that reach the member size are within the limit's
// counts, else -1.
int KESTSpaceDiskCheckLimit(const QLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *pLimit);
// 1 when a disk belongs to a volume, LUN or pool; 0; -1.
int KESTSpaceDiskIsInUse(const QLIBSZLIST *pDisks);
// 0 when every disk is large enough for the task on the space, 1 when one
// is too small, -1.
int KESTSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace,
                                       const QLIBSZLIST *pDisks);
// The smallest disk in bytes the space can take (0: none computed): 0, or -1.
int KESTSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_DISK_SIZE_SPEC *pSpec, uint64_t *pSize);

QLIB_END_DECLS

#endif
