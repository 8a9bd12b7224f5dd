#ifndef KEST_STORAGE_SPACE_EXPAND_H
#define KEST_STORAGE_SPACE_EXPAND_H

// Growing a hybrid space onto new disks: the RAID actions a data-partition
// plan asks for (repair, grow or migrate the RAID of each layer, or make a
// new one), the engine that carries them out in stages with progress
// events, the checks that say beforehand whether offered disks qualify, and
// the in-place migration of a RAID 1 into a two-member RAID 5.

#include <stdint.h>

#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_check.h"
#include "kest_space_disk.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

#define SPACE_RAID_NAME_SIZE 64

// Progress event codes.
#define SPACE_EVENT_RAIDS_CHANGED 4  // after the changes to existing RAIDs
#define SPACE_EVENT_RAIDS_GROWN 5    // after new and grown RAIDs (the migration: its RAID)
#define SPACE_EVENT_VOLUMES_BEGIN 8  // the migration involves volumes
#define SPACE_EVENT_VOLUMES_END 9
#define SPACE_EVENT_SPACE_BEGIN 10  // with the space path
#define SPACE_EVENT_SPACE_END 11

// One thing to do to one RAID; a list is linked through pNext.
typedef struct _SPACE_RAID_ACTION {
    char szRaidName[SPACE_RAID_NAME_SIZE];  // "/dev/md3"
    int32_t level;                          // RAID_LEVEL_*, had or to be
    int32_t task;                           // SPACE_TASK_CREATE, _REPAIR, _EXPAND, _RAID1_*
    PQLIBSZLIST pDevices;                   // the partitions it adds: "/dev/sdd6"
    uint64_t size;                          // sectors of the layer's partition
    struct _SPACE_RAID_ACTION *pNext;
} SPACE_RAID_ACTION;

// Built on the caller's stack for one call of the callback.
typedef struct _SPACE_PROGRESS_EVENT {
    int32_t code;              // SPACE_EVENT_*
    void *pData;               // a QLIBSZLIST of RAID names or texts, or a plain value
    const SPACE_INFO *pSpace;  // may be null
} SPACE_PROGRESS_EVENT;

typedef void (*SPACE_PROGRESS_CALLBACK)(SPACE_PROGRESS_EVENT *pEvent);

// What a RAID request aims at.
typedef struct _SPACE_RAID_TARGET {
    int32_t create;                   // not 0: a new RAID
    char szRaidPath[RAID_PATH_SIZE];  // else the existing RAID's md path
} SPACE_RAID_TARGET;

typedef struct _SPACE_RAID_REQUEST {
    PQLIBSZLIST pDisks;
    const SPACE_RAID_TARGET *pTarget;
    struct _SPACE_RAID_REQUEST *pNext;
} SPACE_RAID_REQUEST;

// The caller's context of an expansion.
typedef struct _SPACE_EXPAND_CTX {
    SPACE_INFO *pSpace;
    PQLIBSZLIST pNewDisks;                // "/dev/sdd"
    SPACE_RAID_REQUEST *pRaidRequests;    // optional
    SPACE_PROGRESS_CALLBACK pfnProgress;  // optional
} SPACE_EXPAND_CTX;

// A RAID 1 of a space to become a two-member RAID 5.
typedef struct _SPACE_MIGRATE_RAID1_TO_5 {
    SPACE_INFO *pSpace;
    RAID_INFO *pRaid;                     // its uuid is stored here before the array stops
    const char *szExistMember;            // the RAID's first member
    const char *szSecondDevice;           // its second member, or a new disk's partition
    SPACE_PROGRESS_CALLBACK pfnProgress;  // optional
} SPACE_MIGRATE_RAID1_TO_5;

#ifdef __cplusplus
static_assert(__builtin_offsetof(SPACE_RAID_ACTION, level) == 64 &&
                  __builtin_offsetof(SPACE_RAID_ACTION, size) == 80,
              "SPACE_RAID_ACTION fields in their order");
#if defined(__arm__)
static_assert(sizeof(SPACE_RAID_ACTION) == 96 && sizeof(SPACE_PROGRESS_EVENT) == 12 &&
                  sizeof(SPACE_EXPAND_CTX) == 16 && sizeof(SPACE_RAID_REQUEST) == 12 &&
                  sizeof(SPACE_MIGRATE_RAID1_TO_5) == 20,
              "the records of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// ---- Planning ----

// A zeroed action with an empty device list, or null (logged).
SPACE_RAID_ACTION *KESTSpaceRaidActionAlloc(void);
// Frees every action of the list; null is allowed.
void KESTSpaceRaidActionFree(SPACE_RAID_ACTION *pList);
// The first action pushed is the head, every later one follows the head
// directly. A null action is ignored.
void KESTSpaceRaidActionPush(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *pAction);
// The actions that carry out the plan (task 4 or 5) on the space; the disks
// the actions take leave the plan's nodes. 0 (no list for a device type
// without actions), or -1 with nothing built.
int KESTSpaceRaidActionDecide(int task, const SPACE_INFO *pSpace, SPACE_PARTITION *pPlan,
                              SPACE_RAID_ACTION **ppActions);
// The migration action of a RAID 1 for the node: 0 or -1.
int KESTSpaceRaid1ActionDecide(const RAID_INFO *pRaid, SPACE_PARTITION *pNode,
                               SPACE_RAID_ACTION **ppActions);
// An action growing the RAID by every disk left in the node, which is
// emptied: 0 or -1.
int KESTSpaceRaidExpandActionDecide(const RAID_INFO *pRaid, SPACE_PARTITION *pNode,
                                    SPACE_RAID_ACTION **ppActions);

// ---- The engine ----

// Expands the context's space by the plan, whose partitions exist: 0 or -1.
int KESTSpaceRaidActionRun(const SPACE_EXPAND_CTX *pCtx, SPACE_PARTITION *pPlan);
// 1 when the offered disks may serve the task, else 0.
int KESTSpaceExpandCheck(int task, const SPACE_EXPAND_CTX *pCtx);
int KESTSpaceCanRepair(int task, const SPACE_EXPAND_CTX *pCtx);
int KESTSpaceCanExpand(int task, const SPACE_EXPAND_CTX *pCtx);
// Adds the partitions to the action's RAID and rewrites the space's
// superblocks with the new disks: 0 or -1.
int KESTSpaceRaidAddDisk(const SPACE_EXPAND_CTX *pCtx, const SPACE_RAID_ACTION *pAction,
                         const QLIBSZLIST *pDevices);
// Builds a RAID of the devices and adds it to the space's volume group: 0
// or -1.
int KESTSpaceExpandByCreateRaid(const SPACE_INFO *pSpace, const char *szMdPath, int level,
                                const QLIBSZLIST *pDevices);
// Calls the context's callback, when it has one, with {code, data, space}.
void KESTSpaceProgressSend(const SPACE_EXPAND_CTX *pCtx, int code, void *pData);
// {code, a list of the one text (empty for null), null}; nothing when the
// list cannot be made.
void KESTSpaceProgressTextSend(SPACE_PROGRESS_CALLBACK pfnProgress, int code, const char *szText);
// {code, the value, null}.
void KESTSpaceProgressValueSend(SPACE_PROGRESS_CALLBACK pfnProgress, int code, void *pValue);

// ---- RAID 1 to RAID 5 ----

// Re-creates the RAID 1 from its first member and the second device and
// switches it to level 5, its group deactivated meanwhile: 0 or -1.
int KESTSpaceMigrateRaid1To5(const SPACE_MIGRATE_RAID1_TO_5 *pRequest);

QLIB_END_DECLS

#endif
