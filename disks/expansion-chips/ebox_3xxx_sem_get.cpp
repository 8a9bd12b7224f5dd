#include "kest_ebox.h"
#include "root_semaphore.h"

int KESTEBox3xxxSemGet(KEST_EBOX_HANDLE *pHandle, int *pSemId)
{
    if (pHandle == nullptr || pSemId == nullptr) {
        return 0;
    }
    // Only root drives the chips: a set that anyone else may reach would let
    // them hold a chip or free it for two sequences at once.
    key_t key = static_cast<key_t>(KEST_EBOX_SEM_KEY_BASE + pHandle->hostNum);
    int id = kest::core::RootSemaphore(key);
    if (id < 0) {
        return 0;
    }
    *pSemId = id;
    return 1;
}
