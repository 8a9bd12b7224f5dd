#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "kest_ebox.h"

namespace {

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

}  // namespace

int KESTEBox3xxxSemGet(KEST_EBOX_HANDLE *pHandle, int *pSemId)
{
    if (pHandle == nullptr || pSemId == nullptr) {
        return 0;
    }
    key_t key = static_cast<key_t>(KEST_EBOX_SEM_KEY_BASE + pHandle->hostNum);
    // The first process creates the set free. Only root drives the chips: a
    // set that anyone may change would let any user block or break the
    // exclusion.
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        SemArg free;
        free.val = 1;
        if (semctl(id, 0, SETVAL, free) != 0) {
            return 0;
        }
    } else if (errno == EEXIST) {
        id = semget(key, 1, 0666);
        if (id < 0) {
            return 0;
        }
    } else {
        return 0;
    }
    *pSemId = id;
    return 1;
}
