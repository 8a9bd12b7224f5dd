/*
 * Frees a chain of sections together with both port lists of each node; a null chain does nothing.
 */
#include <cstdlib>

#include "kest_service_conf.h"

void KESTServiceConfSectionListFree(KEST_SERVICE_CONF_SECTION *pList)
{
    while (pList != nullptr) {
        KEST_SERVICE_CONF_SECTION *next = pList->next;
        KESTServiceConfPortListFree(pList->src_ports);
        KESTServiceConfPortListFree(pList->dst_ports);
        free(pList);
        pList = next;
    }
}
