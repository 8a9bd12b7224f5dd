/*
 * Looks up one entry of a pool's metadata, either the value of a key or the key of a value, within
 * a single open and close. The key takes precedence when the query sets both.
 */
#include <fcntl.h>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpacePoolMetaGet(const char *szPoolPath, const KEST_POOL_META_QUERY *pQuery, char *szOut,
                         int outSize)
{
    if (szPoolPath == nullptr || pQuery == nullptr || szOut == nullptr || outSize < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = {};
    if (KESTSpacePoolMetaOpen(szPoolPath, O_RDONLY, &meta, &ops) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to read meta operator: %s", szPoolPath);
        return -1;
    }
    // Stays 0 when the query sets neither field, so such a call succeeds and leaves szOut as it
    // was.
    int result = 0;
    if (pQuery->szKey != nullptr) {
        result = ops.GetValueByKey(&meta, pQuery->szKey, szOut, outSize);
        if (result < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get meta: %s (key: %s)", szPoolPath, pQuery->szKey);
        }
    } else if (pQuery->szValue != nullptr) {
        result = ops.GetKeyByValue(&meta, pQuery->szValue, szOut, outSize);
        if (result < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get meta: %s (value: %s)", szPoolPath,
                     pQuery->szValue);
        }
    }
    KESTSpacePoolMetaClose(&meta);
    // The lookup gives 1 for found and 0 for absent; both become 0, and an absent entry leaves
    // szOut unwritten.
    return result < 0 ? -1 : 0;
}
