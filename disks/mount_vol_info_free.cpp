/*
 * Frees a volume list node by node, reading each link before its node goes.
 */
#include <cstdlib>

#include "kest_volume.h"

void KESTMountVolInfoFree(KESTVOLINFOLIST *pList)
{
    while (pList != nullptr) {
        KESTVOLINFOLIST *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
