#include <cerrno>
#include <sys/sem.h>

#include "ebox_sem_op.h"
#include "qlib_log.h"

namespace kest::disks::ebox {

int SemOp(KEST_EBOX_HANDLE *pHandle, short delta)
{
    if (pHandle == nullptr) {
        return 0;
    }
    if (pHandle->semId < 0) {
        int id = -1;
        if (!KESTEBox3xxxSemGet(pHandle, &id)) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTEBox3xxxSemGet fail\n");
            return 0;
        }
        pHandle->semId = id;
    }
    // The undo gives the semaphore back when the holder dies in a sequence.
    struct sembuf op = {0, delta, SEM_UNDO};
    if (semop(pHandle->semId, &op, 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %d errno %d\n", pHandle->semId, errno);
        return 0;
    }
    return 1;
}

}  // namespace kest::disks::ebox
