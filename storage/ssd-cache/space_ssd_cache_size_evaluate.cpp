/*
 * Decides how large a new SSD cache may be, from the system's memory and the caches already
 * configured. The library turns a share of total memory into a cache size, from which the
 * configured total is subtracted. Size 0 with flag 0 is a valid answer meaning no cache now, while
 * -1 means the evaluation failed and left both outputs untouched.
 */
#include <cstdlib>

#include "kest_flashcache.h"
#include "kest_space_cache.h"
#include "kest_system.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "vspace_flash_cache.h"

namespace {

constexpr const char *kSettings = QLIB_INFO_CONF;
constexpr uint64_t kGiB = 1073741824;

// A number of the settings file: the fallback when it is unreadable, absent
// or not above 0.
int64_t Setting(const char *key, int64_t fallback)
{
    char value[64] = "";
    int found = QLIBCFileGetKeyValue(kSettings, key, value, sizeof value, 0);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get [%s] from [%s]", key, kSettings);
        return fallback;
    }
    // Text without a leading number parses as 0 and so gives the fallback too.
    int64_t number = found > 0 ? strtoll(value, nullptr, 10) : 0;
    return number > 0 ? number : fallback;
}

}  // namespace

int KESTSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pFlag)
{
    if (pSize == nullptr || pFlag == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Setting returns a value above 0 here, so the division by it below cannot fault.
    const uint64_t factor = static_cast<uint64_t>(Setting("mem_for_cache_factor", 4));
    KEST_MEM_INFO memory = {};
    if (KESTSystemMemInfoGet(&memory) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get system momory info");
        return -1;
    }
    const uint64_t total = uint64_t{memory.total} * 1024;
    kest::storage::fcache::Library library;
    auto countByMem = library.Get<FLASHCACHE_COUNT_BY_MEM_SIZE>("KESTFlashCacheCountByMemSize");
    auto configured = library.Get<FLASHCACHE_CACHE_SIZE_GET>("KESTFlashCacheCacheSizeGet");
    if (countByMem == nullptr || configured == nullptr) {
        return -1;
    }
    uint64_t count = 0;
    if (countByMem(total / factor, 4096, 0, &count) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTFlashCacheCountByMemSize fail");
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    uint64_t used = 0;
    if (configured(0, &used) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get total cache size");
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    *pSize = 0;
    *pFlag = 0;
    // Caches that already take more than the memory serves leave nothing.
    if (count <= used) {
        return 0;
    }
    const uint64_t size = count - used;
    const uint64_t threshold = static_cast<uint64_t>(Setting("free_mem_threshold_factor", 10));
    const uint64_t available = (uint64_t{memory.free} + memory.buffers + memory.cached) * 1024;
    // With 64 GiB in total and a factor of 10, less than 6.4 GiB available refuses the cache.
    if (total / threshold > available) {
        return 0;
    }
    const uint64_t minimum = static_cast<uint64_t>(Setting("min_cache_size_gb", 10)) * kGiB;
    // With the fallback of 10, a remainder of 8 GiB counts as none.
    if (size < minimum) {
        return 0;
    }
    *pSize = size;
    *pFlag = 1;
    return 0;
}
