/*
 * Frees a port list node by node; null is an empty list.
 */
#include <cstdlib>

#include "kest_service_conf.h"

void KESTServiceConfPortListFree(KEST_SERVICE_CONF_PORT *pList)
{
    while (pList != nullptr) {
        KEST_SERVICE_CONF_PORT *next = pList->next;
        free(pList);
        pList = next;
    }
}
