#ifndef KEST_SPACE_H
#define KEST_SPACE_H

// A storage space: a volume, an iSCSI LUN, a storage pool (a volume group
// whose volumes and LUNs are logical volumes), an SSD cache or an unused RAID.
// Spaces travel in singly linked lists of SPACE_INFO records that the
// receiver owns and frees; a SPACE_FILTER selects them.

#include <stdint.h>

#include "kest_lvm.h"
#include "kest_raid.h"
#include "qlib_defs.h"

// Space types, one bit each, so callers pass masks.
#define SPACE_TYPE_VOLUME 1
#define SPACE_TYPE_ISCSI 2
#define SPACE_TYPE_POOL 4
#define SPACE_TYPE_SSD_CACHE 8
#define SPACE_TYPE_UNUSED 16
// The types that own a device of their own, as bits 1 << type.
#define SPACE_TYPE_OWN_DEVICE_MASK 0x10106

// Device types: how a space is built.
#define SPACE_DEVICE_TYPE_HYBRID 1      // system-defined RAID
#define SPACE_DEVICE_TYPE_CUSTOM 2      // custom RAID
#define SPACE_DEVICE_TYPE_SINGLE 3      // single disk
#define SPACE_DEVICE_TYPE_EBOX 4        // old expansion-unit RAID
#define SPACE_DEVICE_TYPE_EBOX_MIXED 5  // old expansion-unit RAID, mixed
#define SPACE_DEVICE_TYPE_MULTIPLE 6    // multiple RAID

// Container types: where the member disks are.
#define SPACE_CONTAINER_CROSS 1     // internal and expansion-unit disks, or several units
#define SPACE_CONTAINER_INTERNAL 2
#define SPACE_CONTAINER_EBOX 4

// SPACE_STATUS flags.
#define SPACE_FLAG_CRASHED 1      // a RAID of the space is crashed
#define SPACE_FLAG_DEGRADED 2     // a RAID is degraded
#define SPACE_FLAG_VG_ABNORMAL 4  // the volume group is not normal
#define SPACE_FLAG_BUILDING 8     // built by a build task 3 or 15
#define SPACE_FLAG_UNUSABLE_MASK 0xd

// SPACE_STATUS states.
#define SPACE_STATE_IDLE 1
#define SPACE_STATE_SYNCING 2   // a RAID sync or a disk copy runs
#define SPACE_STATE_BUILDING 3

// SPACE_STATUS tasks of a space not being built.
#define SPACE_TASK_NONE (-1)
#define SPACE_TASK_RAID1_SYNC 12
#define SPACE_TASK_RAID_SYNC 13  // raid5, raid6 or raid10
#define SPACE_TASK_DISK_COPY 14  // dd on a raid0, linear or one-disk RAID

#define SPACE_DEV_PATH_SIZE 128
#define SPACE_PATH_SIZE 257

typedef struct _SPACE_STATUS {
    int32_t flags;  // SPACE_FLAG_*
    int32_t state;  // SPACE_STATE_*
    int32_t task;   // the build task, or SPACE_TASK_*
    int32_t step;   // the building step
    uint64_t done;  // in the unit of the running task
    uint64_t total;
    int32_t pid;    // the process building the space
} SPACE_STATUS;

typedef struct _SPACE_INFO {
    char szDevPath[SPACE_DEV_PATH_SIZE];     // md device, logical volume, group, or partition
    char szSpacePath[SPACE_PATH_SIZE];       // by space type: mount path, LUN, "@unused", ...
    char szPoolPath[SPACE_DEV_PATH_SIZE];    // the pool's device; its own device when in no pool
    char szSnapshotOrgDev[SPACE_DEV_PATH_SIZE];
    char szTopLayerDev[SPACE_DEV_PATH_SIZE];
    int32_t deviceType;                      // SPACE_DEVICE_TYPE_*
    SPACE_STATUS status;
    int32_t containerType;                   // SPACE_CONTAINER_*
    int32_t spaceType;                       // SPACE_TYPE_*
    int32_t redundancy;                      // disk failures survived
    uint64_t size;                           // bytes
    LVM_VG_INFO *pVgInfo;                    // reference-counted, may be shared
    RAID_LIST *pRaidList;                    // reference-counted, may be shared
    struct _SPACE_INFO *pNext;
} SPACE_INFO;

// The caller clears it and sets the fields to match; null sets no condition.
typedef struct _SPACE_FILTER {
    const char *szSpacePath;
    const char *szDevPath;
    const char *szMemberDisk;  // a disk or partition name
    const char *szVgPath;
    const char *szVgUUID;
    const char *szRaidPath;    // an md device path
    const char *szPoolPath;
    const int *pState;
    const int *pSpaceTypeMask;
} SPACE_FILTER;

#ifdef __cplusplus
static_assert(__builtin_offsetof(SPACE_STATUS, done) == 16 && sizeof(SPACE_STATUS) == 40,
              "SPACE_STATUS");
static_assert(__builtin_offsetof(SPACE_INFO, szPoolPath) == 385 &&
                  __builtin_offsetof(SPACE_INFO, deviceType) == 772 &&
                  __builtin_offsetof(SPACE_INFO, status) == 776 &&
                  __builtin_offsetof(SPACE_INFO, containerType) == 816 &&
                  __builtin_offsetof(SPACE_INFO, size) == 832 &&
                  __builtin_offsetof(SPACE_INFO, pVgInfo) == 840,
              "SPACE_INFO fields in their order");
#if defined(__arm__)
static_assert(sizeof(SPACE_INFO) == 856, "SPACE_INFO of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// A new zeroed record, or null (logged, no error code).
SPACE_INFO *KESTSpaceInfoAlloc(void);
// Releases every record of the list with one reference of its group and of
// its RAID list; null is allowed.
void KESTSpaceInfoFree(SPACE_INFO *pList);
// Appends at the tail: 0, or -1 (0x0D00).
int KESTSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// Unlinks the record (by identity) and returns it, or null when absent.
SPACE_INFO *KESTSpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// The spaces whose type is in the mask, into *ppList (which must be null):
// their number, or -1.
int KESTSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList);
// The spaces that match the filter (every field optional) into *ppList,
// which must be null: their number, or -1 with no list.
int KESTSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList);
// 1 when the record meets every set field of the filter, else 0.
int KESTSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace);
// 1 for null or a space crashed, with an abnormal group or being built; else 0.
int KESTSpaceIsUnusable(const SPACE_INFO *pSpace);
// The space's uuid as a new heap string the caller frees, or null.
char *KESTSpaceUUIDGet(const SPACE_INFO *pSpace);
// Makes /tmp/space (0755): 0 when it is there, -1.
int KESTSpaceTmpFolderCreate(void);

QLIB_END_DECLS

#endif
