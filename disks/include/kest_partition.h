#ifndef KEST_DISKS_PARTITION_H
#define KEST_DISKS_PARTITION_H

// Partitions of the appliance's disks, in 512-byte sectors. Every internal
// disk carries partition 1 (the system, a member of /dev/md0 on RAID models)
// and partition 2 (swap, of /dev/md1), then a gap and the data partition 3,
// or an extended partition 3 with logical data partitions from 5 on. Each
// generation of their sizes is a numbered layout version; 7 is the current
// one and stands for a version of 0. The tables are written with the
// appliance's own partitioning tool, /sbin/sfdisk.

#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

#define KEST_PARTITION_TYPE_LINUX 0x83
#define KEST_PARTITION_TYPE_SWAP 0x82
#define KEST_PARTITION_TYPE_RAID 0xfd

// One partition of a layout.
typedef struct {
    uint64_t start;  // sectors
    uint64_t size;   // sectors
    uint32_t typeId;
    uint32_t reserved;  // kept 0
} KEST_PARTITION_RECORD;

// One row of the layout table. Partition 3's start and size are all ones:
// it runs from the data gap to wherever the disk or the plan ends.
typedef struct {
    uint32_t version;
    uint32_t raid;  // 1: the partitions are md members
    uint64_t part1Size;
    uint64_t part2Size;
    uint64_t dataGap;  // between the end of partition 2 and the data
    KEST_PARTITION_RECORD part[3];
    uint32_t builtInStorage;  // 1: the layout of models with built-in storage
} KEST_PARTITION_LAYOUT;

#ifdef __cplusplus
static_assert(sizeof(KEST_PARTITION_RECORD) == 24, "two 64-bit and two 32-bit fields");
static_assert(__builtin_offsetof(KEST_PARTITION_LAYOUT, part1Size) == 8 &&
                  __builtin_offsetof(KEST_PARTITION_LAYOUT, part) == 32 &&
                  __builtin_offsetof(KEST_PARTITION_LAYOUT, builtInStorage) == 104 &&
                  sizeof(KEST_PARTITION_LAYOUT) == 112,
              "the same row on the 32-bit target");
#endif

#define KEST_PARTITION_LAYOUT_COUNT 11

// The partition-table types of KESTPartitionTableTypeGet.
#define KEST_PARTITION_TABLE_NONE 1
#define KEST_PARTITION_TABLE_MSDOS 2
#define KEST_PARTITION_TABLE_GPT 3  // an MS-DOS table with a protective entry

// One partition for KESTPartitionExec.
typedef struct {
    int32_t partNo;
    int32_t typeId;
    uint64_t gap;   // sectors after the previous partition's end
    uint64_t size;  // sectors; 0: to the end of the disk
} PARTITION_EXEC_SPEC;

#ifdef __cplusplus
static_assert(__builtin_offsetof(PARTITION_EXEC_SPEC, gap) == 8 &&
                  sizeof(PARTITION_EXEC_SPEC) == 24,
              "the same record on the 32-bit target");
#endif

#define KEST_PARTITION_EXEC_CREATE 1
#define KEST_PARTITION_EXEC_DELETE 2

// What KESTPartitionCreate makes: bits.
#define KEST_PARTITION_CREATE_SYSTEM 1  // partitions 1 and 2
#define KEST_PARTITION_CREATE_DATA 2    // partition 3 (alone, when both are set)

// What KESTPartitionClean removes.
#define KEST_PARTITION_CLEAN_SYSTEM 1  // partitions 1 and 2
#define KEST_PARTITION_CLEAN_DATA 2    // partitions 3 to 128
#define KEST_PARTITION_CLEAN_ALL 3

QLIB_BEGIN_DECLS

// The layout table, oldest generations first, the rows of RAID models
// after the others; the last row is built-in storage's.
extern const KEST_PARTITION_LAYOUT gKESTPartitionLayout[KEST_PARTITION_LAYOUT_COUNT];

// ---- Listing ----

// Geometry of partition iPartNo of a disk ("hda" or "/dev/hda") as the
// appliance's partitioning tool lists it: the size in 512-byte sectors, with
// the start sector and the type id written only then; all ones when the
// partition does not exist or the arguments are bad.
uint64_t RCPartitionConfigs(int iPartNo, const char *szDisk, uint64_t *pStart, uint32_t *pTypeId);

// ---- Layouts ----

// 1 when partitions 1 and 2 of the disk ("sdb", "/dev/sdb") are exactly
// those of a row for the RAID flag and the model's built-in storage, its
// version stored (pVersion may be null); else 0.
int KESTPartitionCheckLayout(const char *szDisk, int raid, int *pVersion);
// The row of the version (0: 7) for the RAID flag and the model, or -1.
int KESTPartitionLayoutIndex(int version, int raid);
// The version all the listed disks share: 0, or -1 (also when one is not
// recognised or two differ).
int KESTPartitionLayoutGetByDisk(const QLIBSZLIST *pDisks, int *pVersion);
// KEST_PARTITION_TABLE_* of a device's sector 0: 0, or -1.
int KESTPartitionTableTypeGet(const char *szDevice, int *pType);

// ---- Creation and cleaning ----
// The disk is "/dev/" and its letters ("/dev/sdb"); anything else runs
// nothing (QLIB_ERR_BAD_PARAMETER). Every line's output goes to a file of our own making.

// Sectors in front of the data area under a layout version.
uint64_t KESTPartitionReservedSizeGet(int version);
// Writes the MS-DOS signature: 0 or -1.
int KESTPartitionTableAdd(const char *szDisk);
// Removes partitions (KEST_PARTITION_CLEAN_*; another mode none), then
// writes the signature. 0 whatever the tool answered; -1 for a bad disk.
int KESTPartitionClean(const char *szDisk, int mode);
// Makes (KEST_PARTITION_EXEC_CREATE; the signature first for partition 1)
// or removes (KEST_PARTITION_EXEC_DELETE) one partition: 0 or -1.
int KESTPartitionExec(int op, const char *szDisk, const PARTITION_EXEC_SPEC *pSpec);
// Logical data partition partNo (5 or above) of `size` sectors (0: to the
// end) and the type; for 5 the data partitions are removed and the extended
// partition made first. 0 or -1.
int KESTPartitionLogicalCreate(const char *szDisk, const int *pVersion, int partNo, uint64_t size,
                               int typeId);

QLIB_END_DECLS

#endif
