/*
 * Sets, changes or drops an fcntl lock and records it in lockState once that worked. Such locks
 * belong to the process, so dropping one ends it for every handle this process has on the file.
 */
#include <fcntl.h>
#include <unistd.h>

#include "kest_eas.h"
#include "qlib_err.h"

int KESTEASLockSet(KEST_EAS_HANDLE *pHandle, int mode)
{
    // Indexed by mode, so the order must match the KEST_EAS_LOCK values.
    static const short kTypes[] = {F_RDLCK, F_WRLCK, F_UNLCK};
    if (pHandle == nullptr || mode < KEST_EAS_LOCK_READ || mode > KEST_EAS_LOCK_NONE) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The whole file, however it grows; never waiting for another process.
    struct flock lock = {};
    lock.l_type = kTypes[mode];
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = getpid();
    if (fcntl(pHandle->fd, F_SETLK, &lock) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    pHandle->lockState = mode;
    return 0;
}
