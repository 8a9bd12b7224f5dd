/*
 * Creates, frees and resets a block together with the RAID UUID list it owns.
 */
#include <cstdlib>
#include <cstring>

#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

KEST_BLOCK *KESTSpaceBlockAlloc(void)
{
    auto *block = static_cast<KEST_BLOCK *>(calloc(1, sizeof(KEST_BLOCK)));
    // The list is made only once the block exists, so a null list covers both failures, and free
    // accepts a null block.
    PQLIBSZLIST uuids = block != nullptr ? QLIBCSzListAlloc(128) : nullptr;
    if (uuids == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to alloc KEST_BLOCK, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        free(block);
        return nullptr;
    }
    block->cacheMode = KEST_BLOCK_CACHE_NONE;
    block->pRaidUUIDs = uuids;
    return block;
}

void KESTSpaceBlockFree(KEST_BLOCK *pBlock)
{
    if (pBlock == nullptr) {
        return;
    }
    QLIBCSzListFree(pBlock->pRaidUUIDs);
    free(pBlock);
}

void KESTSpaceBlockReset(KEST_BLOCK *pBlock)
{
    if (pBlock == nullptr) {
        return;
    }
    // Saved across the memset, which would otherwise lose the list; the reset block keeps it,
    // emptied.
    PQLIBSZLIST uuids = pBlock->pRaidUUIDs;
    memset(pBlock, 0, sizeof *pBlock);
    pBlock->version = KEST_BLOCK_VERSION;
    pBlock->cacheMode = KEST_BLOCK_CACHE_NONE;
    if (uuids != nullptr) {
        QLIBCSzListClear(uuids);
    }
    pBlock->pRaidUUIDs = uuids;
}
