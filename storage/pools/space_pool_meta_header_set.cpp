/*
 * Writes the metadata header at the descriptor's current position, so the caller must seek to the
 * start first, as StoreHeader does. Field order and widths must match KESTSpacePoolMetaHeaderRead,
 * which takes four bytes for each number.
 */
#include <cstring>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"

int KESTSpacePoolMetaHeaderSet(const KEST_POOL_META *pMeta)
{
    if (pMeta == nullptr || pMeta->fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char magic[KEST_POOL_META_MAGIC_SIZE] = {};
    // strncpy fills the rest with zeros, so the magic takes its full fixed width on disk, whatever
    // its length.
    strncpy(magic, pMeta->header.szMagic, sizeof magic);
    if (KESTSpaceBlockStrWrite(pMeta->fd, magic, KEST_POOL_META_MAGIC_SIZE) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write magic (%s)", pMeta->header.szMagic);
        return -1;
    }
    if (KESTSpaceBlockIntWrite(pMeta->fd, pMeta->header.version) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write version (%u)", pMeta->header.version);
        return -1;
    }
    if (KESTSpaceBlockIntWrite(pMeta->fd, pMeta->header.count) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write counts (%u)", pMeta->header.count);
        return -1;
    }
    return 0;
}
