#ifndef KEST_STORAGE_RAID_H
#define KEST_STORAGE_RAID_H

// Linux md software-RAID arrays as the storage code sees them: one record per
// array, one per member partition, a reference-counted list of arrays, and the
// md superblock of one partition. The arrays are read through the md driver's
// calls (plat_md.h), sysfs and `mdadm -E`, and changed through `mdadm`.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// Level codes, one bit each; the kernel's levels 0, 1, 5, 6, 10 and -1.
#define RAID_LEVEL_RAID0 1
#define RAID_LEVEL_RAID1 2
#define RAID_LEVEL_RAID5 4
#define RAID_LEVEL_RAID6 8
#define RAID_LEVEL_RAID10 16
#define RAID_LEVEL_LINEAR 32

// Array status codes.
#define RAID_STATUS_NORMAL 1
#define RAID_STATUS_DEGRADED 2
#define RAID_STATUS_CRASHED 4

// Member status codes; RAID_DISK_NOT_MEMBER answers the membership questions
// for a disk in no array.
#define RAID_DISK_NORMAL 1      // in sync
#define RAID_DISK_FAILED 2      // faulty
#define RAID_DISK_CRASHED 4     // I/O error
#define RAID_DISK_REBUILDING 8  // a spare that owns a slot
#define RAID_DISK_SPARE 16      // a spare without a slot
#define RAID_DISK_NOT_MEMBER 32

// Sync states.
#define RAID_SYNC_NONE 0     // no resync or recovery running
#define RAID_SYNC_RUNNING 1  // running, with progress
#define RAID_SYNC_PENDING 2  // running, nothing done yet

// Kinds of RAID_SEARCH_FILTER text.
#define RAID_SEARCH_MD_PATH 1
#define RAID_SEARCH_MEMBER_DISK 2

#define RAID_PATH_SIZE 128
#define RAID_UUID_SIZE 64
#define RAID_SB_UUID_SIZE 64
#define RAID_SB_PATH_SIZE 64

typedef struct _RAID_SYNC_STATUS {
    int32_t state;  // RAID_SYNC_*; 0 leaves done and total at 0
    uint64_t done;  // in the md driver's units (sectors)
    uint64_t total;
} RAID_SYNC_STATUS;

typedef struct _RAID_DISK_INFO {
    char szDevPath[RAID_PATH_SIZE];  // "/dev/sda5"
    int32_t status;                  // RAID_DISK_*
    int32_t slot;                    // -1 when "none"
    struct _RAID_DISK_INFO *pNext;
} RAID_DISK_INFO;

typedef struct _RAID_INFO {
    int32_t mdNum;                   // the N of /dev/mdN
    char szDevPath[RAID_PATH_SIZE];  // "/dev/md2"
    char szUUID[RAID_UUID_SIZE];     // empty after a read; KESTRaidUUIDGet fills it
    int32_t level;                   // RAID_LEVEL_*, 0 for a level without a code
    int32_t majorVersion;            // of the superblocks: 1 and 2, or 0 and 90
    int32_t minorVersion;
    int32_t status;  // RAID_STATUS_*
    RAID_SYNC_STATUS sync;
    uint64_t devSize;       // bytes of the md block device
    uint64_t usedDevSize;   // bytes each member gives; 0 for raid0 and linear
    int32_t designedDisks;  // the raid-disk count
    int32_t activeDisks;
    int32_t spareDisks;
    RAID_DISK_INFO *pDiskList;
} RAID_INFO;

// A list of arrays; only the head's reference count is used. Callers that
// share a list raise the head's count themselves.
typedef struct _RAID_LIST {
    RAID_INFO *pInfo;
    struct _RAID_LIST *pNext;
    int32_t refCount;
} RAID_LIST;

// Built on the caller's stack for KESTRaidListSearch; every criterion is
// optional.
typedef struct _RAID_SEARCH_FILTER {
    const char *szText;
    const int *pSync;    // 0: not syncing; 1: a raid1, raid5 or raid6 syncing
    const int *pPartNo;  // the partition number of the first member
    int textKind;        // RAID_SEARCH_*; another value makes the text match nothing
} RAID_SEARCH_FILTER;

// The two system arrays: /dev/md0 (the system partition) and /dev/md1 (swap).
typedef struct _RAID_SYSTEM_INFO {
    RAID_INFO *pMd0;
    RAID_INFO *pMd1;
} RAID_SYSTEM_INFO;

// The md superblock of one partition as `mdadm -E` prints it; the caller
// hands it in zeroed and every field not printed stays so.
typedef struct _RAID_SUPERBLOCK {
    int32_t majorVersion;
    int32_t minorVersion;
    char szUUID[RAID_SB_UUID_SIZE];     // as printed, its remark dropped
    char szDevPath[RAID_SB_PATH_SIZE];  // "/dev/md%d" of the name or preferred minor
    int32_t level;                      // RAID_LEVEL_*
    int32_t raidDevices;
    int32_t deviceRole;  // the slot; -1 for a spare
    int32_t events;
    uint64_t dataOffset;  // sectors before the member's data (1.x only)
} RAID_SUPERBLOCK;

// What KESTRaidCreate builds. Members are partition paths; the array's
// missing slots are filled with "missing".
typedef struct _RAID_CREATE_SPEC {
    const char *szDevPath;    // "/dev/md2"
    const int *pMetaVersion;  // {major, minor} of the superblocks; null: 1.2
    int level;                // RAID_LEVEL_*
    int spareCount;           // >= 0
    int raidDevices;          // > 0
    uint64_t size;            // bytes each member gives; 0: the size hint or mdadm's
    PQLIBSZLIST pMembers;
    int noAssumeClean;    // 0: the members are taken as in sync
    uint64_t dataOffset;  // sectors before each member's data; 0: mdadm's default
} RAID_CREATE_SPEC;

// What KESTRaidAssemble starts.
typedef struct _RAID_ASSEMBLE_SPEC {
    const char *szDevPath;
    const char *szUUID;  // null or empty: any
    int force;
    PQLIBSZLIST pMembers;  // at least one
} RAID_ASSEMBLE_SPEC;

// The 32-bit target lays the records out the same as every other 32-bit
// build; the pointer-free parts are the same everywhere.
#ifdef __cplusplus
static_assert(__builtin_offsetof(RAID_SYNC_STATUS, done) == 8 && sizeof(RAID_SYNC_STATUS) == 24,
              "a 64-bit counter is 8-aligned on every target");
static_assert(__builtin_offsetof(RAID_INFO, szUUID) == 132 &&
                  __builtin_offsetof(RAID_INFO, level) == 196 &&
                  __builtin_offsetof(RAID_INFO, sync) == 216 &&
                  __builtin_offsetof(RAID_INFO, devSize) == 240 &&
                  __builtin_offsetof(RAID_INFO, designedDisks) == 256 &&
                  __builtin_offsetof(RAID_INFO, pDiskList) >= 268,
              "RAID_INFO fields in their order");
static_assert(sizeof(RAID_SUPERBLOCK) == 160, "RAID_SUPERBLOCK without padding");
#if defined(__arm__)
static_assert(sizeof(RAID_CREATE_SPEC) == 48 && sizeof(RAID_ASSEMBLE_SPEC) == 16,
              "the array records of the 32-bit target");
static_assert(sizeof(RAID_INFO) == 272 && sizeof(RAID_DISK_INFO) == 140 && sizeof(RAID_LIST) == 12,
              "the records of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// ---- Records ----

// A zeroed record, or null (QLIB_ERR_OUT_OF_MEMORY). Free releases the member list too; null
// is allowed.
RAID_INFO *KESTRaidInfoAlloc(void);
void KESTRaidInfoFree(RAID_INFO *pInfo);
// A deep copy (its members in reverse order), or null.
RAID_INFO *KESTRaidInfoDup(const RAID_INFO *pInfo);

RAID_DISK_INFO *KESTRaidDiskListAlloc(void);
// Frees every node of the list.
void KESTRaidDiskListFree(RAID_DISK_INFO *pList);
// Puts the node at the head: 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTRaidDiskListPush(RAID_DISK_INFO **ppList, RAID_DISK_INFO *pDisk);

// Appends a node: the first becomes the head, every later one follows the
// head directly. 0, or -1.
int KESTRaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo);
// Releases one reference of the head; the last frees every node and record.
void KESTRaidListFree(RAID_LIST *pList);
// The nodes that hold a record; -1 (QLIB_ERR_BAD_PARAMETER) for a null list.
int KESTRaidListCount(const RAID_LIST *pList);
// 1 found (the record in *ppFound when given), 0 not, -1.
int KESTRaidListSearch(const RAID_LIST *pList, const RAID_SEARCH_FILTER *pFilter,
                       RAID_INFO **ppFound);

// ---- Reading arrays ----

// 1 and a new record; 0 when the array is not running (QLIB_ERR_NO_SUCH_ENTRY set); -1.
int KESTRaidInfoGet(const char *szDevPath, RAID_INFO **ppInfo);
// Appends "/dev/mdN" of every running array to the list: 0 or -1.
int KESTRaidPathEnum(PQLIBSZLIST *ppPaths);
// A list of every running array; the count (the list's length), or -1.
int KESTRaidInfoEnum(RAID_LIST **ppList);
// /dev/md0 and /dev/md1, both running: 0, or -1 (QLIB_ERR_OPERATION).
int KESTRaidSystemGet(RAID_SYSTEM_INFO *pSystem);
void KESTRaidSystemFree(RAID_SYSTEM_INFO *pSystem);
// 1 running, 0 not, -1.
int KESTRaidIsDetected(const char *szDevPath);
// 1 when array_state begins with "clean", 0 for another state, -1.
int KESTRaidCheckActive(const char *szDevPath);

// The md driver's calls on an open md device. The array-information record
// is the driver's (struct mdu_array_info_s of <linux/raid/md_u.h>).
struct mdu_array_info_s;
int KESTRaidIoctlInfo(int fd, struct mdu_array_info_s *pArrayInfo);
int KESTRaidIoctlSize(int fd, uint64_t *pBytes);
// The raid10 status as an array status code: 0 or -1.
int KESTRaidIoctlStatus(int fd, int *pStatus);
int KESTRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync);
// Sums the sync progress of the arrays of the list: 0 or -1.
int KESTRaidRebuildProgressCalculate(const QLIBSZLIST *pPaths, uint64_t *pDone, uint64_t *pTotal);

// ---- Members ----

// The members from "/sys/block/mdN/md/dev-*", in reverse name order: 0 or -1.
int KESTRaidDiskListGet(const char *szDevPath, RAID_DISK_INFO **ppList);
// One member from its sysfs folder: 0 or -1.
int KESTRaidDiskCreate(const char *szMemberDir, RAID_DISK_INFO **ppDisk);
// 1 when a member lies on the disk (*ppFound when given), 0 not, -1.
int KESTRaidDiskListSearch(const RAID_DISK_INFO *pList, const char *szDisk,
                           const RAID_DISK_INFO **ppFound);
// The number of members whose status has a bit in mask; 0 (QLIB_ERR_BAD_PARAMETER) for null.
int KESTRaidDiskCount(const RAID_DISK_INFO *pList, int mask);
// The array status from the array information and the members: 0 or -1.
int KESTRaidDecideStatus(const struct mdu_array_info_s *pArrayInfo, const RAID_DISK_INFO *pList,
                         int *pStatus);
// The member failures a level survives, or -1.
int KESTRaidParityDiskCount(int level, int raidDisks);

// ---- Superblocks and membership ----

// 1 when `mdadm -E` printed anything (the record holds what it found), 0 for
// no superblock, -1.
int KESTRaidSuperblockGet(const char *szPartPath, RAID_SUPERBLOCK *pSuperblock);
// 1 and the UUID of a running array (cut to cbBuf); 0 when not running; -1.
int KESTRaidUUIDGet(const char *szDevPath, char *szBuf, int cbBuf);
// 1 when partition partNo of the disk carries the array's superblock (the
// record's uuid is filled), else 0.
int KESTRaidIsDiskBelongTo(RAID_INFO *pInfo, int partNo, const char *szDisk);
// 1 when the disk's data partition (3, then 5, then the whole disk of no
// known layout in an array above md100) carries an md superblock (its md
// number in *pMdNum when given), 0 when none does, -1.
int KESTRaidDiskIsUsedByRaid(const char *szDisk, int *pMdNum);
// The disk's member status in md0 and md1 (32 when absent): 1 in either, 0
// in neither, -1.
int KESTRaidSystemDiskStatusDetailGet(const RAID_SYSTEM_INFO *pSystem, const char *szDisk,
                                      int *pMd0Status, int *pMd1Status);
// One verdict: 1 normal, 2 failed, 32 not a system disk. 1, 0 for no system
// disk, -1.
int KESTRaidSystemDiskStatusGet(const RAID_SYSTEM_INFO *pSystem, const char *szDisk, int *pStatus);

// ---- Commands ----
// Each runs `mdadm` (or writes sysfs) and answers 0 when the tool exited
// normally with 0, else -1; callers hold the space locks around them.

// `mdadm -C` of the record: 0, or -1 (a record refused, QLIB_ERR_BAD_PARAMETER).
int KESTRaidCreate(const RAID_CREATE_SPEC *pSpec);
// `mdadm -A --run` of the record: 0 whatever mdadm answers (a bad status is
// logged), -1 for a record refused.
int KESTRaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec);
// KESTRaidAssemble of the record's path, uuid and members in list order: 0,
// or -1 when the member list cannot be made.
int KESTRaidAssembleByInfo(const RAID_INFO *pInfo);
// Adds the partition: a spare (that rebuilds a missing slot) of a raid1,
// raid5, raid6 or raid10, one more member of a linear array. raid0 refused.
int KESTRaidAdd(const char *szMdPath, const char *szPartPath);
// Grows the array by addedDisks members (a reshape backup file for raid5 and
// raid6 under /etc/raid/bkp_reshape).
int KESTRaidDevCountChange(const char *szMdPath, int addedDisks);
// Removes a member, marking it faulty first when asked: -1 also when it is
// still in use after six checks a second apart, or its list cannot be read.
int KESTRaidRemoveDisk(const char *szMdPath, const char *szPartPath, int failFirst);
int KESTRaidStop(const char *szMdPath);
int KESTRaidZeroSuperblock(const char *szPartPath);
// The array's bad-sector remapping switch (auto_remap) on or off.
int KESTRaidBadSectorRemap(const char *szMdPath, int on);
// Stops the array and zeroes every superblock of its uuid: -1 when it did
// not stop or a superblock of its uuid stayed.
int KESTRaidRemove(const RAID_INFO *pInfo);
// Zeroes every superblock of the uuid on the partitions of /proc/partitions;
// stops at the first that cannot be zeroed.
void KESTRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID);
// Waits, a poll every 30 s, until the array's sync is over: 0 when the end
// status has a bit in acceptedMask (or the mask is 0), -1.
int KESTRaidRebuildWait(const char *szMdPath, int acceptedMask);
// Adds partition 1 of the disk to /dev/md0 and, for a swap disk, partition 2
// to /dev/md1.
int KESTRaidSystemAdd(const char *szDisk);
// The size hint of "/tmp/volume.<GB>" in KB: 1 found, 0 none.
int KESTRaidSizeHintGet(uint64_t *pKB);
// "/.scrubbing.md2" of "/dev/md2", "/.scrubbing.volume1" of "/volume1": 0,
// or -1 (QLIB_ERR_BAD_PARAMETER; a buffer without room for it and its end).
int KESTRaidGenDataScrubbingFilePath(const char *szPath, char *szBuf, int cbBuf);
// Deletes the path's data-scrubbing marker: 0 whether or not it was there.
int KESTRaidRemoveDataScrubbing(const char *szPath);
// The bytes a member needs beyond the array's used device size.
uint64_t KESTRaidMemberExtraSizeGet(void);

QLIB_END_DECLS

#endif
