#ifndef KEST_DISKS_VOLUME_H
#define KEST_DISKS_VOLUME_H

#include <stdint.h>

#include "qlib_defs.h"
#include "shared_names.h"

// Volume classes: single bits, so that callers select several with one mask.
#define KEST_VOLUME_INTERNAL 1    // /volumeN, /volumeN.snap_M
#define KEST_VOLUME_INTERNAL_X 2  // /volumeXN
#define KEST_VOLUME_USB 4         // /volumeUSBN/usbshareA-B, /volumeUSBN/usbshare
#define KEST_VOLUME_SATA 8        // /volumeSATAN/satashareA-B, /volumeSATA/satashare, ...

#define KEST_VOLUME_BASE_PATH_SIZE 128

typedef struct {
    char szBasePath[KEST_VOLUME_BASE_PATH_SIZE];
    int32_t type;
} KEST_VOLUME_PATH;

typedef struct {
    int32_t number;
    int32_t type;
} KEST_VOLUME_NUM;

// Container type of the nodes KESTMountVolInfoGet makes for external volumes.
#define KEST_VOLUME_CONTAINER_EXTERNAL 8

#define KEST_VOLINFO_TEXT_SIZE 32

// One mounted volume; one allocation per node. A list is its first node,
// owned by the receiver and freed with KESTMountVolInfoFree.
typedef struct _KESTVOLINFOLIST {
    int32_t number;
    int32_t type;           // the volume class: KEST_VOLUME_*
    int32_t containerType;  // internal: the space's (SPACE_CONTAINER_*); else 0, or 8
    int32_t fsId;           // KEST_FS_*, -1 for an internal volume not mounted
    char szDevice[KEST_VOLINFO_TEXT_SIZE];  // the space's top device, or an external disk's name
    int32_t mounted;
    char szPath[KEST_VOLINFO_TEXT_SIZE];  // the mount path
    uint64_t freeBytes;
    uint64_t totalBytes;
    int32_t writable;
    struct _KESTVOLINFOLIST *pNext;
} KESTVOLINFOLIST;

#ifdef __cplusplus
static_assert(__builtin_offsetof(KESTVOLINFOLIST, szPath) == 52 &&
                  __builtin_offsetof(KESTVOLINFOLIST, freeBytes) == 88 &&
                  __builtin_offsetof(KESTVOLINFOLIST, writable) == 104,
              "KESTVOLINFOLIST fields in their order");
#if defined(__arm__)
static_assert(sizeof(KESTVOLINFOLIST) == 112, "KESTVOLINFOLIST of the 32-bit target");
#endif
#endif

// The USB apply states: the hot-plug handling's operation on a disk (key: the
// disk name); "fail", "fsck", "formatting" and "init" keep it read-only.

QLIB_BEGIN_DECLS

// The volume (mount path and class) that holds a path at or below it: 0, or -1
// when no volume form fits (silently) or an argument is missing (QLIB_ERR_BAD_PARAMETER).
int KESTVolumePathParse(const char *szPath, KEST_VOLUME_PATH *pVolPath);

// Number and class of a volume mount path: 1, 0 for a path that is no
// supported mount path (logged at debug priority), -1 for a missing argument.
int KESTVolumePathNumParse(const char *szPath, KEST_VOLUME_NUM *pVolNum);
// 1 when the disk's apply state lets it be written, else 0 (also when the
// states are missing or not root's own file, which is then put aside).
int KESTUSBDiskIsReady(const char *szDisk);

QLIB_END_DECLS

#endif
