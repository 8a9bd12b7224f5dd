#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "root_semaphore.h"

void KESTSpaceUnlock(int handle)
{
    // A failed lock's -1 may be handed back as it is.
    if (handle < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return;
    }
    if (!kest::core::GiveRootSemaphore(handle)) {
        QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %d errno = %m\n", handle);
    }
}
