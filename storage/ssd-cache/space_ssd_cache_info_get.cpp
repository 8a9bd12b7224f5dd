/*
 * Finds the space records of the SSD device behind a flash cache. A query with a space path or a
 * device path is first led to its cache layer device, whose statistics name the SSD device;
 * otherwise the SSD path of the query is used as given. The list comes from a space enumeration
 * filtered by that path, and the caller frees it with KESTSpaceInfoFree.
 */
#include <string>

#include "kest_flashcache.h"
#include "kest_space_cache.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_flash_cache.h"

namespace {

const char *Shown(const char *text)
{
    return text != nullptr ? text : "";
}

}  // namespace

int KESTSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_QUERY *pQuery, SPACE_INFO **ppList)
{
    // *ppList must be null on entry, so a list the caller still holds is not overwritten.
    if (pQuery == nullptr || ppList == nullptr || *ppList != nullptr ||
        (pQuery->szSpacePath == nullptr && pQuery->szDevPath == nullptr &&
         pQuery->szSSDDevPath == nullptr)) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string ssd = Shown(pQuery->szSSDDevPath);
    if (pQuery->szSpacePath != nullptr || pQuery->szDevPath != nullptr) {
        char cache[VSPACE_DEV_PATH_SIZE] = "";
        VSPACE_PATH_QUERY path = {pQuery->szSpacePath, pQuery->szDevPath};
        if (KESTVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &path, cache, sizeof cache) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get layer path of [%s] or [%s]" QLIB_ERR_FMT,
                     Shown(pQuery->szSpacePath), Shown(pQuery->szDevPath), QLIB_ERR_ARGS);
            return -1;
        }
        kest::storage::fcache::Library library;
        FLASHCACHE_STAT *stat = nullptr;
        if (library.Stat(cache, &stat) < 1 || stat == nullptr || stat->szSSDDevPath == nullptr) {
            // An error code already set is kept, as it says more than "not found".
            if (QLIBCErrGet() == QLIB_ERR_NONE) {
                QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
            }
            QLIB_LOG(LOG_ERR, "%s:%d failed to get status of flashcache [%s]" QLIB_ERR_FMT, cache,
                     QLIB_ERR_ARGS);
            if (stat != nullptr) {
                library.FreeStat(&stat);
            }
            return -1;
        }
        // Copied into the string before FreeStat, since the path belongs to the record.
        ssd = stat->szSSDDevPath;
        library.FreeStat(&stat);
    }
    SPACE_FILTER filter = {};
    filter.szDevPath = ssd.c_str();
    int count = KESTSpaceInfoEnum(&filter, ppList);
    if (count <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get SSD space [%s] of flashcache, ret=%d", ssd.c_str(),
                 count);
        KESTSpaceInfoFree(*ppList);
        *ppList = nullptr;
        // A negative count leaves the enumeration's own error code alone.
        if (count == 0) {
            QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        }
        return -1;
    }
    return count;
}
