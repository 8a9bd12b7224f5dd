#include <cerrno>

#include "ebox_sem_op.h"
#include "qlib_log.h"
#include "root_semaphore.h"

namespace kest::disks::ebox {

int SemOp(KEST_EBOX_HANDLE *pHandle, bool take)
{
    if (pHandle == nullptr) {
        return 0;
    }
    // The handle's set is judged at each use: one that is gone or no longer
    // root's own (a caller's record, a set removed as someone else's) is
    // obtained again by the host's key.
    if (pHandle->semId < 0 || !kest::core::RootsOwnSemaphore(pHandle->semId)) {
        int id = -1;
        if (!KESTEBox3xxxSemGet(pHandle, &id)) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTEBox3xxxSemGet fail\n");
            return 0;
        }
        pHandle->semId = id;
    }
    bool done = false;
    if (take) {
        kest::core::WaitBound bound(KEST_EBOX_SEM_WAIT_SECONDS);
        kest::core::SemTake taken = kest::core::TakeRootSemaphore(pHandle->semId, bound);
        done = taken == kest::core::SemTake::kTaken;
        if (taken == kest::core::SemTake::kTimedOut) {
            QLIB_LOG(LOG_ERR, "%s:%d semaphore of host %u not given back within %d s\n",
                     static_cast<unsigned>(pHandle->hostNum), KEST_EBOX_SEM_WAIT_SECONDS);
            errno = EAGAIN;
        }
    } else {
        // Never above one unit: a Signal without its Wait frees nothing.
        done = kest::core::GiveRootSemaphore(pHandle->semId);
    }
    if (!done) {
        QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %d errno %d\n", pHandle->semId, errno);
        return 0;
    }
    return 1;
}

}  // namespace kest::disks::ebox
