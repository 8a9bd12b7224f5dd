#include "qlib_sem.h"
#include "updt_boot.h"

int KESTBootSemGet(int *pId)
{
    if (pId == nullptr) {
        return 0;
    }
    // The first process creates the semaphore free; the others open it.
    return QLIBCSemGetFree(KEST_BOOT_SEM_KEY, 0666, 0666, pId);
}
