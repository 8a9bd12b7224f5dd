/*
 * Writes one block to the disks of a space by listing them and passing the list to
 * KESTSpaceDiskBlockSet. Finding no disks is an error, since nothing would be written.
 */
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceBlockSet(const SPACE_INFO *pSpace, const KEST_BLOCK *pBlock)
{
    if (pSpace == nullptr || pBlock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    PQLIBSZLIST disks = QLIBCSzListAlloc(128);
    if (disks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    int result = 0;
    if (KESTSpaceDiskEnum(pSpace, &disks) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disks of space '%s'", pSpace->szDevPath);
        result = -1;
    } else if (KESTSpaceDiskBlockSet(disks, pBlock) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set disk block of space '%s'", pSpace->szDevPath);
        result = -1;
    }
    // Both failures fall through to this point, so the list is released on every path after its
    // allocation.
    QLIBCSzListFree(disks);
    return result;
}
