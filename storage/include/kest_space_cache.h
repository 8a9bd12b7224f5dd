#ifndef KEST_STORAGE_SPACE_CACHE_H
#define KEST_STORAGE_SPACE_CACHE_H

// SSD caches around the flash-cache library (kest_flashcache.h): how much
// cache the memory still serves, and the SSD cache space behind a cached
// space. Disks are made SSD cache disks by KESTSpaceSSDCacheDiskInit
// (kest_space_disk.h).

#include <stdint.h>

#include "kest_space.h"
#include "qlib_defs.h"

// Names a cached space (by its space path or device path), or else an SSD
// cache space by its device; at least one is set.
typedef struct _SPACE_SSD_CACHE_QUERY {
    const char *szSpacePath;
    const char *szDevPath;
    const char *szSSDDevPath;
} SPACE_SSD_CACHE_QUERY;

QLIB_BEGIN_DECLS

// The cache size, in bytes, the memory still allows, and whether a cache may
// be added (1) or not (0, the size 0 then). 0, or -1 (QLIB_ERR_BAD_PARAMETER; the memory
// figures or the library failed).
int KESTSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pFlag);
// The SSD cache space into *ppList (which must be null): the number of
// spaces found, or -1.
int KESTSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_QUERY *pQuery, SPACE_INFO **ppList);

QLIB_END_DECLS

#endif
