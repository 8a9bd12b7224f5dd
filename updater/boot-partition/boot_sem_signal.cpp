#include <cerrno>

#include "boot_state.h"
#include "qlib_log.h"
#include "root_semaphore.h"

using updt::boot::gHold;

int KESTBootSemSignal(void)
{
    // A take that did not get the semaphore (or gave it back at once) has
    // nothing to give: signalling would free it for two holders.
    if (!gHold.semaphore) {
        return 1;
    }
    int id = -1;
    if (!KESTBootSemGet(&id)) {
        QLIBCLog(LOG_ERR, "KESTBootSemGet fail\n");
        return 0;
    }
    if (!kest::core::GiveRootSemaphore(id)) {
        QLIBCLog(LOG_ERR, "semop fail semid %d errno %d\n", id, errno);
        return 0;
    }
    gHold.semaphore = false;
    return 1;
}
