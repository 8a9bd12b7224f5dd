#ifndef KEST_STORAGE_FLASHCACHE_H
#define KEST_STORAGE_FLASHCACHE_H

// The optional flash-cache library of the models with SSD caches: it builds,
// loads and tears down the caches that put an SSD cache space in front of a
// volume or LUN, and keeps its own list of cache configurations. The
// records below are the library's: 32-bit words on the appliance, laid out
// as it lays them out; the words left unnamed are its own.

#include <stdint.h>

#include "qlib_defs.h"

#define FLASHCACHE_LIB_PATH "/lib/libkestflashcache.so"
#define FLASHCACHE_DEV_PATH_SIZE 128

// Load modes of a configuration.
#define FLASHCACHE_LOAD_EXISTING 1  // the cache exists: load it; other values create one

// Query kinds.
#define FLASHCACHE_QUERY_RAID_UUID 2   // szText: the cached space's RAID uuid
#define FLASHCACHE_QUERY_SPACE_PATH 5  // szSpacePath: the cached space's path
#define FLASHCACHE_QUERY_CACHE_DEV 6   // szText: the cache's device

// The statistics' mode of a cache that must have its fast-remove switch
// reset and be destroyed when it is deleted.
#define FLASHCACHE_STAT_MODE_DESTROY 1
// DoSysctls's switch and value: fast_remove to 0.
#define FLASHCACHE_SYSCTL_FAST_REMOVE 4

// One cache configuration in the library's list.
typedef struct _FLASHCACHE_CONF {
    char *szSSDUUID;                 // 0: the SSD cache space's uuid
    char *szSSDDevPath;              // 1: the SSD cache space's device
    char *szRaidUUID;                // 2: the cached space's RAID uuid (heap)
    char *szDevPath;                 // 3: names it in messages; its size bounds the cache
    char *szSpacePath;               // 4: the cached space's path (heap)
    int32_t loadMode;                // 5: FLASHCACHE_LOAD_EXISTING, or create
    int32_t settings[3];             // 6 to 8: handed on to a create
    struct _FLASHCACHE_CONF *pNext;  // 9
    char *szCacheName;               // 10: "ssd_<n>"
    char *szSSDDisks;                // 11: the SSD's disks, "container-slot,..." (heap)
    void *pLibrary[2];               // 12, 13
    int32_t healthy;                 // 14: 1 unless the SSD's RAID is crashed
} FLASHCACHE_CONF;

// What a new cache is built from; zeroed by the caller.
typedef struct _FLASHCACHE_CREATE {
    const char *szSSDDevPath;  // 0
    const char *szDevPath;     // 1: the device to cache
    int32_t reserved[2];       // 2, 3: zero
    uint64_t cacheSizeKB;      // 4, 5: low word first
    int32_t loadMode;          // 6 to 9: configuration words 5 to 8
    int32_t settings[3];
} FLASHCACHE_CREATE;

// Names configurations or caches; zeroed by the caller.
typedef struct _FLASHCACHE_QUERY {
    int32_t kind;             // 0: FLASHCACHE_QUERY_*
    void *pLibrary[2];        // 1, 2
    const char *szText;       // 3: a RAID uuid or a cache device
    const char *szSpacePath;  // 4
} FLASHCACHE_QUERY;

// One cache's statistics.
typedef struct _FLASHCACHE_STAT {
    char *szSSDDevPath;    // 0: the SSD cache space's device
    char *szCacheDevPath;  // 1
    int32_t mode;          // 2: FLASHCACHE_STAT_MODE_DESTROY or another
    uint32_t counters[5];  // 3 to 7: the library's
} FLASHCACHE_STAT;

#if defined(__cplusplus) && (defined(__arm__) || defined(__i386__))
#define FLASHCACHE_WORD(type, field, word) \
    static_assert(__builtin_offsetof(type, field) == 4 * (word), #type "." #field)
FLASHCACHE_WORD(FLASHCACHE_CONF, szRaidUUID, 2);
FLASHCACHE_WORD(FLASHCACHE_CONF, szSpacePath, 4);
FLASHCACHE_WORD(FLASHCACHE_CONF, loadMode, 5);
FLASHCACHE_WORD(FLASHCACHE_CONF, settings, 6);
FLASHCACHE_WORD(FLASHCACHE_CONF, pNext, 9);
FLASHCACHE_WORD(FLASHCACHE_CONF, szSSDDisks, 11);
FLASHCACHE_WORD(FLASHCACHE_CONF, healthy, 14);
FLASHCACHE_WORD(FLASHCACHE_CREATE, szDevPath, 1);
FLASHCACHE_WORD(FLASHCACHE_CREATE, cacheSizeKB, 4);
FLASHCACHE_WORD(FLASHCACHE_CREATE, loadMode, 6);
FLASHCACHE_WORD(FLASHCACHE_QUERY, szText, 3);
FLASHCACHE_WORD(FLASHCACHE_QUERY, szSpacePath, 4);
FLASHCACHE_WORD(FLASHCACHE_STAT, mode, 2);
#undef FLASHCACHE_WORD
static_assert(sizeof(FLASHCACHE_CONF) == 60 && sizeof(FLASHCACHE_CREATE) == 40 &&
                  sizeof(FLASHCACHE_QUERY) == 20,
              "15, 10 and 5 words");
#endif

// The library's functions, by the names it exports; every one answers a
// negative value on failure.
typedef int (*FLASHCACHE_CONFIG_GET)(int flags,
                                     FLASHCACHE_CONF **ppList);  // KESTFlashCacheConfigGet
typedef int (*FLASHCACHE_CONFIG_FREE)(FLASHCACHE_CONF *pList);   // KESTFlashCacheConfigFree
// 1 when found (*ppFound set), 0 when not.
typedef int (*FLASHCACHE_CONF_SEARCH)(const FLASHCACHE_QUERY *pQuery, FLASHCACHE_CONF *pList,
                                      FLASHCACHE_CONF **ppFound);    // KESTFlashCacheConfSearch
typedef int (*FLASHCACHE_CONFIG_SET)(const FLASHCACHE_CONF *pConf);  // KESTFlashCacheConfigSet
typedef int (*FLASHCACHE_CONFIG_DELETE)(
    const FLASHCACHE_QUERY *pQuery);  // KESTFlashCacheConfigDelete
// The number of caches found, their statistics into *ppStat.
typedef int (*FLASHCACHE_STAT_GET)(const FLASHCACHE_QUERY *pQuery,
                                   FLASHCACHE_STAT **ppStat);   // KESTFlashCacheStatGet
typedef int (*FLASHCACHE_STAT_FREE)(FLASHCACHE_STAT **ppStat);  // KESTFlashCacheStatFree
typedef int (*FLASHCACHE_CREATE_FN)(const FLASHCACHE_CREATE *pCreate, char *szOut,
                                    int cbOut);  // KESTFlashCacheCreate
typedef int (*FLASHCACHE_LOAD)(const char *szSSDDevPath, const char *szDevPath, char *szOut,
                               int cbOut);                     // KESTFlashCacheLoad
typedef int (*FLASHCACHE_UNLOAD)(const char *szCacheDevPath);  // KESTFlashCacheUnload
typedef int (*FLASHCACHE_DESTROY)(const char *szSSDDevPath);   // KESTFlashCacheDestroy
typedef int (*FLASHCACHE_DO_SYSCTLS)(int sysctl, int value, const char *szSSDDevPath,
                                     const char *szDevPath);  // KESTFlashCacheDoSysctls
// The cache size the memory can serve, in bytes.
typedef int (*FLASHCACHE_COUNT_BY_MEM_SIZE)(uint64_t memBytes, uint64_t blockBytes, int flags,
                                            uint64_t *pSize);  // KESTFlashCacheCountByMemSize
// The size of the caches configured already, in bytes.
typedef int (*FLASHCACHE_CACHE_SIZE_GET)(int flags, uint64_t *pSize);  // KESTFlashCacheCacheSizeGet

#endif
