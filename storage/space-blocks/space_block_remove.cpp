/*
 * Removes the block from the disks of a space by listing them and passing the list to
 * KESTSpaceDiskBlockRemove. A space that lists no disks counts as a failure.
 */
#include "kest_space_block.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceBlockRemove(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST disks = QLIBCSzListAlloc(256);
    if (disks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    int result = -1;
    if (KESTSpaceDiskEnum(pSpace, &disks) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disks of space '%s'", pSpace->szSpacePath);
    } else if (KESTSpaceDiskBlockRemove(disks) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove kest-block of space '%s'", pSpace->szSpacePath);
    } else {
        result = 0;
    }
    // Success and failure meet here, so the list is released on either path.
    QLIBCSzListFree(disks);
    return result;
}
