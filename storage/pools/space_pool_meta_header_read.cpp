/*
 * Reads the metadata header as magic, version and count, in the order KESTSpacePoolMetaHeaderSet
 * writes them. The descriptor must stand at the start of the area; on success it is left at the
 * first record, where the record walk begins.
 */
#include <cstring>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"

int KESTSpacePoolMetaHeaderRead(int fd, KEST_POOL_META_HEADER *pHeader)
{
    if (fd < 0 || pHeader == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Clears any earlier text that might otherwise remain behind the bytes read.
    memset(pHeader->szMagic, 0, sizeof pHeader->szMagic);
    if (KESTSpaceBlockStrRead(fd, pHeader->szMagic, KEST_POOL_META_MAGIC_SIZE) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read magic");
        return -1;
    }
    if (KESTSpaceBlockIntRead(fd, &pHeader->version, 4) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read version");
        return -1;
    }
    if (KESTSpaceBlockIntRead(fd, &pHeader->count, 4) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read counts");
        return -1;
    }
    return 0;
}
