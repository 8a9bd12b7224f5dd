/*
 * Reads the attribute count from the header alone, under a read lock held just for the call; an
 * empty stream counts 0.
 */
#include <unistd.h>

#include "eas_layout.h"
#include "qlib_err.h"

int KESTEASGetAttrCount(int fd)
{
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A handle on the stack is enough: no table is loaded, so there is nothing for FreeTable to
    // free.
    KEST_EAS_HANDLE handle = {};
    handle.fd = fd;
    handle.lockState = KEST_EAS_LOCK_NONE;
    if (KESTEASLockSet(&handle, KEST_EAS_LOCK_READ) != 0) {
        return -1;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    int count = 0;
    if (size < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        count = -1;
    } else if (size > 0) {
        count = kest::shares::eas::ReadHeader(&handle, static_cast<uint64_t>(size)) == 0
                    ? handle.header.attrCount
                    : -1;
    }
    if (KESTEASLockSet(&handle, KEST_EAS_LOCK_NONE) != 0) {
        count = -1;
    }
    return count;
}
