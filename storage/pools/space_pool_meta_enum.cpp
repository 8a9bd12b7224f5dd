/*
 * Copies a pool's live metadata pairs into a hash the caller has already allocated, through one
 * open, enumerate and close.
 */
#include <fcntl.h>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpacePoolMetaEnum(const char *szPoolPath, PQLIBSZHASH *ppHash)
{
    if (szPoolPath == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = {};
    if (KESTSpacePoolMetaOpen(szPoolPath, O_RDONLY, &meta, &ops) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to read meta operator: %s, errno=%m", szPoolPath);
        return -1;
    }
    int result = ops.EnumToHash(&meta, ppHash);
    if (result != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum meta from %s", szPoolPath);
    }
    // Closed on failure too; pairs stored before the failure remain in the hash.
    KESTSpacePoolMetaClose(&meta);
    return result == 0 ? 0 : -1;
}
