#ifndef KEST_UPDATER_UPDT_PATCH_H
#define KEST_UPDATER_UPDT_PATCH_H

// The plan of a boot-image write: one patch record per boot partition, saying
// whether the partition is rewritten, where it starts, how large it is, how
// many bytes its image has and how many erase blocks it has to spare. On the
// boot flash, erase blocks move from partitions with room to spare to an
// image that outgrew its partition, and the partitions behind it shift.

#include <stdint.h>

#include "qlib_defs.h"
#include "updt_mtd.h"

typedef struct {
    const char *part;  // partition name, as in the directory and gPartDevice
    const char *file;  // image file in the work directory
    uint32_t start;    // flash address where the partition starts
    uint32_t datalen;  // bytes of the image
    uint32_t size;     // partition size in bytes
    int balance;       // erase blocks to spare; negative when the image does not fit
    int nmoved;        // erase blocks gained (positive) or given (negative) by the resize
    int fneedupdate;   // 1 when the partition is written in this run
    int frequired;     // 1 when the package must bring the image
} PATCHINFO;

typedef struct {
    const char *name;
    const char *device;
} UPDT_PART_DEVICE;

#define UPDT_PATCH_MAX 16
#define UPDT_FLASH_PATCH_COUNT 6

QLIB_BEGIN_DECLS

// The records of this run (those past gPatchCount are all zero), the
// partition-to-device table (ended by a row without a name), the directory's
// device, and the directory device's erase-block size once planned.
extern PATCHINFO gPatchInfo[UPDT_PATCH_MAX];
extern int gPatchCount;
extern const UPDT_PART_DEVICE *gPartDevice;
extern const char *gszDevMtdPartition;
extern uint32_t gEraseBlockSize;

// The boot flash's initial records and its partition-to-device table.
extern const PATCHINFO gFlashPatchTable[UPDT_FLASH_PATCH_COUNT];
extern const UPDT_PART_DEVICE gFlashPartDevice[UPDT_FLASH_PATCH_COUNT + 1];

// Plans the gPatchCount records of gPatchInfo from the directory copy (count
// entries) and the package in the current directory. Nothing is written. 0 or
// -1.
int UPDTInitPatchInfo(const FIS_DIR_ENTRY *fis, int count);

// A record for a partition that keeps its image: everything from its entry.
int UPDTInitPatchRecord(PATCHINFO *record, const FIS_DIR_ENTRY *entry);

// 1 when one of the first count records has a negative balance, else 0.
int UPDTHasNegativeBalance(const PATCHINFO *records, int count);

// Moves erase blocks to the records with a negative balance and shifts the
// partitions behind them. 0, or -1 when no partition can spare a block.
int ErrUPDTAdjustPartitionSize(PATCHINFO *records, int count);

// 1 for the partitions that are never resized or moved, else 0.
int UPDTIsFixedPartition(const char *name);

// The index of the first directory entry of that name, or -1.
int GetIdxByName(const char *name, const FIS_DIR_ENTRY *fis, int count);

// The device of a partition name in gPartDevice, or null.
const char *SzUPDTGetDeviceByName(const char *name);

// Runs /usr/bin/cksum on path and keeps the first two words of its output,
// the CRC and the byte count, in two fields of 16 bytes. 0 or -1.
int UPDTCksum(const char *path, char *crc, char *size);

QLIB_END_DECLS

#endif
