#ifndef KEST_STORAGE_SPACE_H
#define KEST_STORAGE_SPACE_H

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
#define SPACE_TYPE_OWN_DEVICE_MASK                                                      \
    ((1 << SPACE_TYPE_VOLUME) | (1 << SPACE_TYPE_ISCSI) | (1 << SPACE_TYPE_SSD_CACHE) | \
     (1 << SPACE_TYPE_UNUSED))

// Device types: how a space is built.
#define SPACE_DEVICE_TYPE_HYBRID 1      // system-defined RAID
#define SPACE_DEVICE_TYPE_CUSTOM 2      // custom RAID
#define SPACE_DEVICE_TYPE_SINGLE 3      // single disk
#define SPACE_DEVICE_TYPE_EBOX 4        // old expansion-unit RAID
#define SPACE_DEVICE_TYPE_EBOX_MIXED 5  // old expansion-unit RAID, mixed
#define SPACE_DEVICE_TYPE_MULTIPLE 6    // multiple RAID

// Container types: where the member disks are.
#define SPACE_CONTAINER_CROSS 1  // internal and expansion-unit disks, or several units
#define SPACE_CONTAINER_INTERNAL 2
#define SPACE_CONTAINER_EBOX 4

// SPACE_STATUS flags.
#define SPACE_FLAG_CRASHED 1      // a RAID of the space is crashed
#define SPACE_FLAG_DEGRADED 2     // a RAID is degraded
#define SPACE_FLAG_VG_ABNORMAL 4  // the volume group is not normal
#define SPACE_FLAG_BUILDING 8     // held by its build (SPACE_BUILD_TASK_*_HELD)
#define SPACE_FLAG_UNUSABLE_MASK (SPACE_FLAG_CRASHED | SPACE_FLAG_VG_ABNORMAL | SPACE_FLAG_BUILDING)

// SPACE_STATUS states.
#define SPACE_STATE_IDLE 1
#define SPACE_STATE_SYNCING 2  // a RAID sync or a disk copy runs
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
    int32_t pid;  // the process building the space
} SPACE_STATUS;

typedef struct _SPACE_INFO {
    char szDevPath[SPACE_DEV_PATH_SIZE];   // md device, logical volume, group, or partition
    char szSpacePath[SPACE_PATH_SIZE];     // by space type: mount path, LUN, "@unused", ...
    char szPoolPath[SPACE_DEV_PATH_SIZE];  // the pool's device; its own device when in no pool
    char szSnapshotOrgDev[SPACE_DEV_PATH_SIZE];
    char szTopLayerDev[SPACE_DEV_PATH_SIZE];
    int32_t deviceType;  // SPACE_DEVICE_TYPE_*
    SPACE_STATUS status;
    int32_t containerType;  // SPACE_CONTAINER_*
    int32_t spaceType;      // SPACE_TYPE_*
    int32_t redundancy;     // disk failures survived
    uint64_t size;          // bytes
    LVM_VG_INFO *pVgInfo;   // reference-counted, may be shared
    RAID_LIST *pRaidList;   // reference-counted, may be shared
    struct _SPACE_INFO *pNext;
} SPACE_INFO;

// The caller clears it and sets the fields to match; null sets no condition.
typedef struct _SPACE_FILTER {
    const char *szSpacePath;
    const char *szDevPath;
    const char *szMemberDisk;  // a disk or partition name
    const char *szVgPath;
    const char *szVgUUID;
    const char *szRaidPath;  // an md device path
    const char *szPoolPath;
    const int *pState;
    const int *pSpaceTypeMask;
} SPACE_FILTER;

// The superblock every member disk of a space carries at byte 20480 of the
// whole disk (versions 0 to 5 are read; 3, 4 and 5 written). Each text has
// room for its end in memory; on the disk a text that fills its field has none.
#define KEST_BLOCK_MAGIC "KESTRAVA_SUPER_BLOCK"
#define KEST_BLOCK_DISK_OFFSET 20480
#define KEST_BLOCK_VERSION 5
#define KEST_BLOCK_CACHE_NONE 3  // the cache mode of a space without SSD cache
#define KEST_BLOCK_MAGIC_SIZE 64
#define KEST_BLOCK_REFERENCE_SIZE 256
#define KEST_BLOCK_REUSE_ID_SIZE 128
#define KEST_BLOCK_DESCRIPTION_SIZE 512
#define KEST_BLOCK_CACHE_UUID_SIZE 256
#define KEST_BLOCK_VG_PATH_SIZE 128
#define KEST_BLOCK_VG_UUID_SIZE 256
#define KEST_BLOCK_RAID_UUID_SIZE 64  // on the disk; at most 63 characters of uuid
#define KEST_BLOCK_RAID_MAX 128       // a larger count is a broken block

typedef struct _KEST_BLOCK {
    char szMagic[KEST_BLOCK_MAGIC_SIZE + 1];
    uint32_t version;
    uint32_t spaceType;                               // SPACE_TYPE_*
    char szReference[KEST_BLOCK_REFERENCE_SIZE + 1];  // the space path, "/volume1"
    char szReuseId[KEST_BLOCK_REUSE_ID_SIZE + 1];
    char szDescription[KEST_BLOCK_DESCRIPTION_SIZE + 1];
    uint32_t crossEnclosure;  // 1: disks in more than one enclosure
    uint32_t cacheMode;       // KEST_BLOCK_CACHE_NONE without SSD cache
    char szCacheUUID[KEST_BLOCK_CACHE_UUID_SIZE + 1];
    uint32_t lvm;  // 1: built on a volume group
    char szVgPath[KEST_BLOCK_VG_PATH_SIZE + 1];
    char szVgUUID[KEST_BLOCK_VG_UUID_SIZE + 1];
    uint32_t pvCount;
    PQLIBSZLIST pRaidUUIDs;  // of the space's md arrays, in order
} KEST_BLOCK;

// The storage locks: one bit each, a System V semaphore keyed by a lock
// file under /tmp/space/lock/.
#define SPACE_LOCK_BATCH 1
#define SPACE_LOCK_SERVICE 128
#define SPACE_LOCK_LVM_VG 2
#define SPACE_LOCK_ISCSI_PROGRESS 4
#define SPACE_LOCK_ISCSI_LUN_CONF 8
#define SPACE_LOCK_ISCSI_TRG_CONF 16
#define SPACE_LOCK_ISCSI_MAPPING_CONF 32
#define SPACE_LOCK_ISCSI_ACL_CONF 64
#define SPACE_LOCK_LUNBKPFILE_CONF 256
#define SPACE_LOCK_ISCSI_FAMILY_CONF 512
#define SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS 1024
#define SPACE_LOCK_WAIT_FOREVER (-1)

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
static_assert(__builtin_offsetof(KEST_BLOCK, version) == 68 &&
                  __builtin_offsetof(KEST_BLOCK, szReference) == 76 &&
                  __builtin_offsetof(KEST_BLOCK, crossEnclosure) == 976 &&
                  __builtin_offsetof(KEST_BLOCK, szCacheUUID) == 984 &&
                  __builtin_offsetof(KEST_BLOCK, lvm) == 1244 &&
                  __builtin_offsetof(KEST_BLOCK, pvCount) == 1636,
              "KEST_BLOCK fields in their order");
#if defined(__arm__)
static_assert(sizeof(SPACE_INFO) == 856, "SPACE_INFO of the 32-bit target");
static_assert(sizeof(KEST_BLOCK) == 1644, "KEST_BLOCK of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// A new zeroed record, or null (logged, no error code).
SPACE_INFO *KESTSpaceInfoAlloc(void);
// Releases every record of the list with one reference of its group and of
// its RAID list; null is allowed.
void KESTSpaceInfoFree(SPACE_INFO *pList);
// Appends at the tail: 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// Unlinks the record (by identity) and returns it, or null when absent.
SPACE_INFO *KESTSpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// The spaces whose type is in the mask, into *ppList (which must be null):
// their number, or -1.
int KESTSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList);
// 1 when the record meets every set field of the filter, else 0.
int KESTSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace);
// 1 for null or a space crashed, with an abnormal group or being built; else 0.
int KESTSpaceIsUnusable(const SPACE_INFO *pSpace);
// The space's uuid as a new heap string the caller frees, or null.
char *KESTSpaceUUIDGet(const SPACE_INFO *pSpace);
// Makes /tmp/space root's own folder of mode 0755, a fresh one in the place
// of anything else there: 0, or -1 (logged).
int KESTSpaceTmpFolderCreate(void);

// ---- The per-disk superblock ----

// A new zeroed block with cache mode 3 and an empty RAID uuid list, or null.
KEST_BLOCK *KESTSpaceBlockAlloc(void);
void KESTSpaceBlockFree(KEST_BLOCK *pBlock);
// Empties the block for reuse (version 5, no magic, cache mode 3, the uuid
// list emptied but kept). Null is ignored.
void KESTSpaceBlockReset(KEST_BLOCK *pBlock);
// The block of one disk (a partition names its disk): 1 read, 0 none there
// (no magic, or version 0), -1.
int KESTSpaceDiskBlockGet(const char *szDisk, KEST_BLOCK *pBlock);
// The block of the first member of the array that has one: 1, 0, -1.
int KESTSpaceRaidBlockGet(const RAID_INFO *pRaid, KEST_BLOCK *pBlock);
// The block of the space: of its disk (single disk) or of its first array
// that has one: 1, 0, -1.
int KESTSpaceBlockGet(const SPACE_INFO *pSpace, KEST_BLOCK *pBlock);
// The disks of the space into the caller's list (switched to byte order),
// each once: their count, or -1.
int KESTSpaceDiskEnum(const SPACE_INFO *pSpace, PQLIBSZLIST *ppDisks);
// Writes the block to every disk of the list, skipping members of arrays
// above md100: 0, or -1 at the first disk that fails (those before keep it).
int KESTSpaceDiskBlockSet(const QLIBSZLIST *pDisks, const KEST_BLOCK *pBlock);
// Writes the block to every disk of the space: 0 or -1.
int KESTSpaceBlockSet(const SPACE_INFO *pSpace, const KEST_BLOCK *pBlock);

// ---- Storage locks ----

// Takes the lock of one SPACE_LOCK_* bit, waiting up to timeout seconds
// (SPACE_LOCK_WAIT_FOREVER: without limit; 0: not at all; a bounded wait looks
// again every 50 ms). The handle, or -1
// (QLIB_ERR_BAD_PARAMETER for a value that names no lock, QLIB_ERR_TIMEOUT when the time ran out).
// A holder that dies gives the lock back.
int KESTSpaceLock(int lockBit, int timeout);
// Gives a lock back; a handle below 0 only sets QLIB_ERR_BAD_PARAMETER.
void KESTSpaceUnlock(int handle);

QLIB_END_DECLS

#endif
