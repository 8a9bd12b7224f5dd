#ifndef KEST_VOLUME_H
#define KEST_VOLUME_H

#include <stdint.h>

#include "qlib_defs.h"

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

QLIB_BEGIN_DECLS

// The volume (mount path and class) that holds a path at or below it: 0, or -1
// when no volume form fits (silently) or an argument is missing (0x0D00).
int KESTVolumePathParse(const char *szPath, KEST_VOLUME_PATH *pVolPath);

// Number and class of a volume mount path: 1, 0 for a path that is no
// supported mount path (logged at debug priority), -1 for a missing argument.
int KESTVolumePathNumParse(const char *szPath, KEST_VOLUME_NUM *pVolNum);

QLIB_END_DECLS

#endif
