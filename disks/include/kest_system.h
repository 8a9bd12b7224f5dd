#ifndef KEST_DISKS_SYSTEM_H
#define KEST_DISKS_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"

// The system patch files the updater keeps on the root partition: fixed
// 64-byte slots, in this order.
#define KEST_SYSTEM_PATCH_FILE_SLOT 64
#define KEST_SYSTEM_PATCH_FILE_COUNT 4

// Memory figures of /proc/meminfo, in kB.
typedef struct {
    uint32_t total;    // MemTotal
    uint32_t free;     // MemFree
    uint32_t buffers;  // Buffers
    uint32_t cached;   // Cached
} KEST_MEM_INFO;

QLIB_BEGIN_DECLS

// Copies the patch-file table ("zImage", "rd.bin", "updater", "VERSION" in
// their slots) into buf, at most cbBuf bytes of it, and sets *pCount to 4.
int KESTSystemPatchFileGet(char *buf, size_t cbBuf, int *pCount);

// 1 when the system booted with its boot module on USB, else 0.
int KESTIsUSBBoot(void);

int KESTSystemMemInfoGet(KEST_MEM_INFO *pInfo);

QLIB_END_DECLS

#endif
