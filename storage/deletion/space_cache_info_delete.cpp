/*
 * Removes the record of the SSD cache a space used from the place where that kind of space keeps
 * it. A space whose device path differs from its pool path is a volume in a pool and has two keys
 * in the pool's metadata; otherwise the record is two fields in the superblocks. Types other than
 * volume, iSCSI and SSD cache return success untouched.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kest_space.h"
#include "kest_space_delete.h"
#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

int BadParameters()
{
    QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return -1;
}

// A pool's volume keeps its cache in the pool's metadata.
int DeletePoolKeys(const SPACE_INFO &space)
{
    if (space.pVgInfo == nullptr) {
        return BadParameters();
    }
    int vg = 0;
    char name[SPACE_DEV_PATH_SIZE] = "";
    // The name is what follows the group: /dev/vg1/volume_1 gives volume_1, and so the keys
    // volume_1_cache_mode and volume_1_cache_uuid. At most 127 characters are read plus the
    // closing zero, so name must hold at least 128.
    if (sscanf(space.szDevPath, "/dev/vg%d/%127s", &vg, name) != 2) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to parse lv name from [%s]", space.szDevPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const char *suffix : {"_cache_mode", "_cache_uuid"}) {
        const std::string key = std::string(name) + suffix;
        if (KESTSpacePoolMetaDelete(space.pVgInfo->szPath, key.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to delete space meta [%s] of [%s]. " QLIB_ERR_FMT,
                     key.c_str(), space.pVgInfo->szPath, QLIB_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}

// Any other space keeps it on its member disks' superblocks.
int ClearBlocks(const SPACE_INFO &space)
{
    std::unique_ptr<KEST_BLOCK, void (*)(KEST_BLOCK *)> block(KESTSpaceBlockAlloc(),
                                                              KESTSpaceBlockFree);
    if (block == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate space block. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The block is read first and written back whole, so the fields not cleared below keep their
    // values. A result of 0 leaves nothing to write back and counts as a failure.
    if (KESTSpaceBlockGet(&space, block.get()) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get kestblock of space [%s]", space.szDevPath);
        return -1;
    }
    block->cacheMode = KEST_BLOCK_CACHE_NONE;
    memset(block->szCacheUUID, 0, sizeof block->szCacheUUID);
    if (KESTSpaceBlockSet(&space, block.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to set kestblock of space [%s]", space.szDevPath);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTSpaceCacheInfoDelete(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        return BadParameters();
    }
    if (pSpace->spaceType != SPACE_TYPE_VOLUME && pSpace->spaceType != SPACE_TYPE_ISCSI &&
        pSpace->spaceType != SPACE_TYPE_SSD_CACHE) {
        return 0;
    }
    if (strcmp(pSpace->szDevPath, pSpace->szPoolPath) != 0) {
        return DeletePoolKeys(*pSpace);
    }
    return ClearBlocks(*pSpace);
}
