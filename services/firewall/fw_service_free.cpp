/*
 * Releases a service list along with both port lists of each node.
 */
#include <cstdlib>

#include "kest_firewall.h"

void KESTFWServiceFree(KEST_FW_SERVICE *pList)
{
    while (pList != nullptr) {
        // Read first, because the link lies inside the node being freed.
        KEST_FW_SERVICE *next = pList->pNext;
        QLIBCSzListFree(pList->dst.pList);
        QLIBCSzListFree(pList->src.pList);
        free(pList);
        pList = next;
    }
}
