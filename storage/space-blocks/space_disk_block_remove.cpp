#include "kest_space_block.h"
#include "qlib_log.h"

int KESTSpaceDiskBlockRemove(const QLIBSZLIST *pDisks)
{
    // A block without magic: the disks carry no valid superblock afterwards.
    KEST_BLOCK *blank = KESTSpaceBlockAlloc();
    if (blank == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc kest block");
        return -1;
    }
    int result = KESTSpaceDiskBlockSet(pDisks, blank);
    if (result != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean kest block");
    }
    KESTSpaceBlockFree(blank);
    return result == 0 ? 0 : -1;
}
