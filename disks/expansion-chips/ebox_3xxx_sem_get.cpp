#include "kest_ebox.h"
#include "qlib_sem.h"

int KESTEBox3xxxSemGet(KEST_EBOX_HANDLE *pHandle, int *pSemId)
{
    if (pHandle == nullptr || pSemId == nullptr) {
        return 0;
    }
    key_t key = static_cast<key_t>(KEST_EBOX_SEM_KEY_BASE + pHandle->hostNum);
    // Only root drives the chips: a set that anyone may change would let any
    // user block or break the exclusion.
    return QLIBCSemGetFree(key, 0600, 0666, pSemId);
}
