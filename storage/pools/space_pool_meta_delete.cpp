/*
 * Deletes one key from a pool's metadata by opening the area, calling its Delete operation and
 * closing it again. The area is opened for writing as well as reading, since a deletion both
 * searches the records and changes them.
 */
#include <fcntl.h>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpacePoolMetaDelete(const char *szPoolPath, const char *szKey)
{
    if (szPoolPath == nullptr || szKey == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_POOL_META meta = {};
    KEST_POOL_META_OPS ops = {};
    if (KESTSpacePoolMetaOpen(szPoolPath, O_RDWR, &meta, &ops) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to read meta operator: %s, errno=%m", szPoolPath);
        return -1;
    }
    // An absent key is no failure: there is nothing left to delete.
    int result = ops.Delete(&meta, szKey);
    if (result < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get meta: %s (key: %s)", szPoolPath, szKey);
    }
    KESTSpacePoolMetaClose(&meta);
    // Delete answers 1 for a removed key and 0 for an absent one; both become 0.
    return result < 0 ? -1 : 0;
}
