/*
 * Frees each node of the list; a null list is a no-op.
 */
#include <cstdlib>

#include "kest_port_conflict.h"

void KESTVHostInfoListFree(KEST_VHOST_INFO *pList)
{
    while (pList != nullptr) {
        KEST_VHOST_INFO *next = pList->next;
        free(pList);
        pList = next;
    }
}
