#ifndef KEST_STORAGE_VSPACE_FLASH_CACHE_H
#define KEST_STORAGE_VSPACE_FLASH_CACHE_H

// The FCACHE row of the layer operation table, over the flash-cache library,
// and the library as one operation holds it.

#include <cstdint>

#include "kest_flashcache.h"
#include "kest_vspace.h"

namespace kest::storage::fcache {

// The library for the length of one operation: opened on the first look-up,
// closed at the end.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // The function of that name, or null (logged).
    template <typename Function>
    Function Get(const char *symbol)
    {
        return reinterpret_cast<Function>(Symbol(symbol));
    }

    // The statistics of the cache on that device: the number found (its
    // statistics into *ppStat, to free with FreeStat), or -1.
    int Stat(const char *device, FLASHCACHE_STAT **ppStat);
    void FreeStat(FLASHCACHE_STAT **ppStat);

private:
    void *Symbol(const char *symbol);

    void *handle_ = nullptr;
};

int Create(const VSPACE_OP_ARGS *args, char *out, int size);
int Remove(const VSPACE_OP_ARGS *args);
int Load(const VSPACE_OP_ARGS *args, char *out, int size);
int Unload(const VSPACE_OP_ARGS *args);
int Change(const VSPACE_CHANGE_ARGS *args);
int Alive(const VSPACE_DEV_ARGS *args, int *alive);
int AppliesTo(const VSPACE_SUPPORT_QUERY *query);
int Supported();
int ConfSearch(const VSPACE_CONF_QUERY *query, void **config);
void *ConfGet();
void ConfFree(void *list);

// The largest cache, in KiB, of the SSD device on the device to cache: 0
// when none may be made.
uint64_t MaxCacheSizeKB(const char *ssdDevice, const char *device);

}  // namespace kest::storage::fcache

#endif
