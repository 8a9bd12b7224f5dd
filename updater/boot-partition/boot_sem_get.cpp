/*
 * Fetches the id of the boot semaphore; *pId is written only on success.
 */
#include "root_semaphore.h"
#include "updt_boot.h"

int KESTBootSemGet(int *pId)
{
    if (pId == nullptr) {
        return 0;
    }
    int id = kest::core::RootSemaphore(KEST_BOOT_SEM_KEY);
    if (id < 0) {
        return 0;
    }
    *pId = id;
    return 1;
}
