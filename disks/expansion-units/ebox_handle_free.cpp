/*
 * Frees a pNext chain, saving each link before its node goes.
 */
#include <cstdlib>

#include "kest_ebox.h"

void KESTEBoxHandleFree(KEST_EBOX_HANDLE *pHandle)
{
    while (pHandle != nullptr) {
        KEST_EBOX_HANDLE *next = pHandle->pNext;
        free(pHandle);
        pHandle = next;
    }
}
