/*
 * Closes a pool's metadata descriptor.
 */
#include <unistd.h>

#include "kest_space_pool.h"

int KESTSpacePoolMetaClose(KEST_POOL_META *pMeta)
{
    if (pMeta == nullptr) {
        return 0;
    }
    if (pMeta->fd < 0) {
        return pMeta->fd;
    }
    int result = close(pMeta->fd);
    // Marks it closed, so a second call can't close a reused descriptor number; that call returns
    // -1.
    pMeta->fd = -1;
    return result;
}
