#include <unistd.h>

#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASMoveRFork(KEST_EAS_HANDLE *pHandle, uint32_t newOffset, uint32_t oldOffset,
                     uint32_t length)
{
    if (pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (length == 0 || newOffset == oldOffset) {
        return 0;
    }
    bool backwards = newOffset > oldOffset;
    // Higher up, the copy from the end needs the file to reach its new end.
    if (backwards &&
        ftruncate(pHandle->fd, static_cast<off_t>(uint64_t{newOffset} + length)) != 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (EASMoveRFork(pHandle->fd, length, newOffset, oldOffset, backwards ? 1 : 0) != 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
