#include <cstdlib>

#include "kest_ebox.h"

void KESTEBoxHostInfoFree(KEST_EBOX_HOST_INFO *pList)
{
    while (pList != nullptr) {
        KEST_EBOX_HOST_INFO *next = pList->pNext;
        QLIBCSzListFree(pList->pDiskList);
        // The embedded handle is the record's own; only the chain is heap.
        KESTEBoxHandleFree(pList->handle.pNext);
        free(pList);
        pList = next;
    }
}
