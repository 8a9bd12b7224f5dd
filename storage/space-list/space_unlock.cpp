#include <sys/ipc.h>
#include <sys/sem.h>

#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"

void KESTSpaceUnlock(int handle)
{
    // A failed lock's -1 may be handed back as it is.
    if (handle < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return;
    }
    struct sembuf give = {0, 1, SEM_UNDO};
    if (semop(handle, &give, 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %d errno = %m\n", handle);
    }
}
