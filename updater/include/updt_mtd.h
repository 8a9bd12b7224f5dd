#ifndef KEST_UPDATER_UPDT_MTD_H
#define KEST_UPDATER_UPDT_MTD_H

// The MTD partitions of the boot flash and the flash-image directory kept in
// the last of them. Every call opens its device, does one thing and closes it;
// failures are logged and return -1 with the error state set.

#include <stddef.h>
#include <stdint.h>

#include "plat_mtd.h"
#include "qlib_defs.h"

// One entry of the flash-image directory as it lies on flash: entries follow
// each other every 256 bytes, and the first whose name begins with 0xFF
// (erased flash) ends the directory.
typedef struct {
    char name[16];  // NUL-padded, compared case-insensitively
    uint32_t flash_base;
    uint32_t mem_base;
    uint32_t size;
    uint32_t entry_point;
    uint32_t data_length;
    uint8_t rest[220];
} FIS_DIR_ENTRY;

QLIB_BEGIN_DECLS

// With no buffer and size 0, counts the directory's entries; otherwise copies
// them into buffer, which must hold them. Either way *bytes := 256 x entries.
// Returns the number of entries.
int KESTMTDGetPartitionInfo(const char *device, void *buffer, int size, int *bytes);

// Fills buffer (size >= 32 bytes, cleared first) with the device's MEMGETINFO
// record. 0.
int KESTMTDGetDeviceInfo(const char *device, void *buffer, int size);

// Erases the whole device. 0.
int KESTMTDErasePartition(const char *device);

// Locks the whole device when lock is 1, else unlocks it. 0.
int KESTMTDILock(const char *device, int lock);
int KESTMTDUnlock(const char *device);

// Moves the partition: it starts at offset (an address of the directory's
// address space) and holds size bytes. 0.
int KESTMTDModifyPartitionSize(const char *device, uint32_t offset, uint32_t size);

// Rewrites the directory entry of entry->name on the directory's device. 0.
int KESTMTDModifyFISEntry(const char *device, const KEST_MTD_FIS_ENTRY *entry);

QLIB_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(FIS_DIR_ENTRY) == 256, "flash-image directory entry");
static_assert(offsetof(FIS_DIR_ENTRY, flash_base) == 16 &&
                  offsetof(FIS_DIR_ENTRY, mem_base) == 20 && offsetof(FIS_DIR_ENTRY, size) == 24 &&
                  offsetof(FIS_DIR_ENTRY, entry_point) == 28 &&
                  offsetof(FIS_DIR_ENTRY, data_length) == 32 && offsetof(FIS_DIR_ENTRY, rest) == 36,
              "flash-image directory entry");
#endif

#endif
