#ifndef KEST_STORAGE_SPACE_DISK_H
#define KEST_STORAGE_SPACE_DISK_H

// Planning and writing the data partitions of the disks a new RAID of a
// space is built on. All sizes count 512-byte sectors in 64 bits. A plan is
// a list of SPACE_PARTITION nodes: one partition number and size over a set
// of disks, each node later one RAID. Three layouts exist: one primary data
// partition 3 behind the system partitions, logical partitions from 5 on in
// layers over disks of unequal size (hybrid spaces), and whole disks.

#include <stdint.h>

#include "kest_raid.h"
#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"

// Data-partition layout types.
#define SPACE_LAYOUT_PRIMARY 1  // partition 3
#define SPACE_LAYOUT_LOGICAL 2  // layers of logical partitions from 5 on
#define SPACE_LAYOUT_WHOLE_DISK 3

// The partition number of a node that stands for the whole disk.
#define SPACE_PARTITION_WHOLE_DISK (-1)
// Logical partitions from this number on are never made.
#define SPACE_PARTITION_LOGICAL_LIMIT 16

// What KESTSpaceDiskReservedSizeGet counts: bits.
#define SPACE_RESERVED_LAYER 1   // the room a logical partition needs in front of it
#define SPACE_RESERVED_SYSTEM 2  // the system partitions and the gap behind them
#define SPACE_RESERVED_ALIGN 4   // the disk size's remainder of 32 sectors

#define SPACE_DISK_NAME_SIZE 32

typedef struct _SPACE_DISK_SIZE {
    char szDisk[SPACE_DISK_NAME_SIZE];  // "/dev/sda"
    uint64_t size;                      // the disk's sectors
    uint64_t alignedSize;               // rounded down to a multiple of 32
    // What is left for data partitions (0 when the system area takes it
    // all); the planners also keep the running free space here.
    uint64_t unallocated;
} SPACE_DISK_SIZE;

typedef struct _SPACE_PARTITION {
    int32_t partNo;      // SPACE_PARTITION_WHOLE_DISK, 3, or 5 and up
    uint64_t size;       // sectors
    PQLIBSZLIST pDisks;  // the disks that carry it
    struct _SPACE_PARTITION *pNext;
} SPACE_PARTITION;

// Where one RAID of a space lies on its first member's disk.
typedef struct _SPACE_PARTITION_LAYOUT {
    int32_t partNo;
    uint64_t start;
    uint64_t end;  // start + size - 1
    uint64_t size;
} SPACE_PARTITION_LAYOUT;

typedef struct _SPACE_RESERVED_SIZE {
    int32_t flags;              // SPACE_RESERVED_*
    uint64_t diskSize;          // needed for SPACE_RESERVED_ALIGN
    const int *pLayoutVersion;  // null: the layout of the system disks
} SPACE_RESERVED_SIZE;

typedef struct _SPACE_DISK_INIT_SPEC {
    int32_t redundancy;        // disk failures a new hybrid space survives: 1 or 2
    int32_t deviceType;        // SPACE_DEVICE_TYPE_*; 0 for a new space of no kind
    const QLIBSZLIST *pDisks;  // "/dev/sdX", at least one
    int32_t layoutSource;      // 0: the layout of the system disks; else the listed disks'
    const SPACE_INFO *pSpace;  // null for a new space
    const RAID_INFO *pRaid;    // needed for SPACE_DEVICE_TYPE_EBOX_MIXED
    const int *pRaidLevel;     // RAID_LEVEL_*; needed for the primary and whole-disk layouts
} SPACE_DISK_INIT_SPEC;

// Layers over the free space of two sets of disks.
typedef struct _SPACE_LAYER_REQUEST {
    int32_t firstPartNo;     // at least 1
    int32_t redundancy;      // 1 or 2 (several disks)
    int32_t spaceDiskCount;  // 0 or more
    int32_t newDiskCount;
    const SPACE_DISK_SIZE *pSpaceDisks;  // their unallocated sizes are read, not changed
    const SPACE_DISK_SIZE *pNewDisks;
    SPACE_PARTITION **ppPlan;  // the layers are appended
} SPACE_LAYER_REQUEST;

#ifdef __cplusplus
static_assert(__builtin_offsetof(SPACE_DISK_SIZE, size) == 32 && sizeof(SPACE_DISK_SIZE) == 56,
              "SPACE_DISK_SIZE");
static_assert(__builtin_offsetof(SPACE_PARTITION, size) == 8 &&
                  __builtin_offsetof(SPACE_PARTITION_LAYOUT, start) == 8 &&
                  sizeof(SPACE_PARTITION_LAYOUT) == 32 &&
                  __builtin_offsetof(SPACE_RESERVED_SIZE, diskSize) == 8,
              "a 64-bit size is 8-aligned on every target");
#if defined(__arm__)
static_assert(sizeof(SPACE_PARTITION) == 24 && sizeof(SPACE_RESERVED_SIZE) == 24 &&
                  sizeof(SPACE_DISK_INIT_SPEC) == 28 && sizeof(SPACE_LAYER_REQUEST) == 28,
              "the records of the 32-bit target");
#endif
#endif

QLIB_BEGIN_DECLS

// ---- Plans ----

// A zeroed node with an empty disk list, or null (logged).
SPACE_PARTITION *KESTSpacePartitionListAlloc(void);
// Frees every node of the plan; null is allowed.
void KESTSpacePartitionListFree(SPACE_PARTITION *pPlan);
// Appends at the end: 0, or -1 (QLIB_ERR_BAD_PARAMETER).
int KESTSpacePartitionListPush(SPACE_PARTITION **ppPlan, SPACE_PARTITION *pNode);
// Appends to an existing list the member path of every disk of every node
// ("/dev/sdb5"; the disk itself for a whole-disk node): 0 or -1.
int KESTSpacePartitionDump2List(const SPACE_PARTITION *pPlan, PQLIBSZLIST *ppList);

// ---- Planning ----

// The sectors reserved in front of the data area; 0 on failure.
uint64_t KESTSpaceDiskReservedSizeGet(const SPACE_RESERVED_SIZE *pRequest);
// A new array of the disks' sizes in list order into *ppSizes (null on
// entry): the disk count, or -1.
int KESTSpaceDiskSizeEnum(const QLIBSZLIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes);
// The layout type of a device type (the RAID tells the mixed expansion-unit
// kind apart): 0 or -1.
int KESTSpaceDiskDataPartitionTypeGet(int deviceType, const RAID_INFO *pRaid, int *pType);
// A new array of one element per RAID of the space, indexed by partition
// number (3: 0; N: N - 5): the RAID count, or -1.
int KESTSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace,
                                        SPACE_PARTITION_LAYOUT **ppLayouts);
// Appends the layers of the request's free space to its plan: 0 or -1.
int KESTSpacePartitionPlanLayers(const SPACE_LAYER_REQUEST *pRequest);
// The plan (the caller's) and its layout type: 0 or -1.
int KESTSpaceDiskDataPartitionPlan(const SPACE_DISK_INIT_SPEC *pSpec, SPACE_PARTITION **ppPlan,
                                   int *pType);

// ---- Preparation (destructive, never undone) ----

// Plans and writes the data partitions, the system partitions and system
// arrays first unless whole disks are used. Hands out a new list of the
// future RAID members and the plan, as asked (one at least): 0 or -1.
int KESTSpaceDiskInit(const SPACE_DISK_INIT_SPEC *pSpec, PQLIBSZLIST *ppPaths,
                      SPACE_PARTITION **ppPlan);
// Prepares new disks for a RAID of an existing space by its type; *ppPaths
// gets a new list, or null for a type that needs none: 0 or -1.
int KESTSpaceDisksInit(const SPACE_INFO *pSpace, const QLIBSZLIST *pDisks, const RAID_INFO *pRaid,
                       PQLIBSZLIST *ppPaths);
// System partitions on every disk that lacks them, and membership of md0
// and md1: 0 or -1. Nothing is written when a listed disk has a partition
// in a running data array (-1, QLIB_ERR_ACTION_NOT_ALLOWED).
int KESTSpaceDiskSysPartitionCreateJoin(const QLIBSZLIST *pDisks);
// Removes the data partitions of the disks of the plan's first node, leaving
// alone a disk with a partition in a running data array: 0 or -1.
int KESTSpaceDiskDataPartitionClean(const SPACE_PARTITION *pPlan);
// Makes the planned data partitions of the layout type: 0 or -1.
int KESTSpaceDiskDataPartitionCreate(int layoutType, const SPACE_PARTITION *pPlan);
// Takes SSD disks out of md0 and md1 and gives each one partition for a
// cache; *ppPaths gets a new list of the partitions: 0 or -1.
int KESTSpaceSSDCacheDiskInit(const QLIBSZLIST *pDisks, PQLIBSZLIST *ppPaths);

QLIB_END_DECLS

#endif
