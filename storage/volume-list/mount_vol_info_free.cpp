/*
 * Frees a list, reading each link before its node goes; null does nothing.
 */
#include <cstdlib>

#include "kest_volume.h"
#include "kest_volume_list.h"

void KESTMountVolInfoFree(KESTVOLINFOLIST *pList)
{
    while (pList != nullptr) {
        KESTVOLINFOLIST *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
