/*
 * Gets the one-semaphore set at a key, giving it the value 1 when this call makes it.
 */
#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "qlib_sem.h"

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

int QLIBCSemGetFree(key_t key, int createMode, int openMode, int *pId)
{
    if (pId == nullptr) {
        errno = EINVAL;
        return 0;
    }
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | (createMode & 0777));
    if (id >= 0) {
        SemArg free;
        free.val = 1;
        // IPC_EXCL lets only the maker reach this, so a set that already existed, perhaps held, is
        // not put back to 1.
        if (semctl(id, 0, SETVAL, free) != 0) {
            return 0;
        }
    } else if (errno == EEXIST) {
        id = semget(key, 1, openMode & 0777);
        if (id < 0) {
            return 0;
        }
    } else {
        return 0;
    }
    *pId = id;
    return 1;
}
