/*
 * Creates or opens the single boot semaphore, returning 1 with its id in *pId, or 0 on failure.
 */
#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "updt_boot.h"

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

int KESTBootSemGet(int *pId)
{
    if (pId == nullptr) {
        return 0;
    }
    // The first process creates the semaphore free; the others open it.
    int id = semget(KEST_BOOT_SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
    // Only the creator sets the value: setting it on an existing semaphore would free one that
    // another process holds.
    if (id >= 0) {
        SemArg free;
        free.val = 1;
        if (semctl(id, 0, SETVAL, free) != 0) {
            return 0;
        }
    } else if (errno == EEXIST) {
        id = semget(KEST_BOOT_SEM_KEY, 1, 0666);
        if (id < 0) {
            return 0;
        }
    } else {
        return 0;
    }
    *pId = id;
    return 1;
}
