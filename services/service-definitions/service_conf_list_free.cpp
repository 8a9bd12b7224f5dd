/*
 * Frees every record of a list together with its sections; null is an empty list.
 */
#include <cstdlib>

#include "kest_service_conf.h"

void KESTServiceConfListFree(KEST_SERVICE_CONF *pList)
{
    while (pList != nullptr) {
        KEST_SERVICE_CONF *next = pList->next;
        KESTServiceConfSectionListFree(pList->sections);
        free(pList);
        pList = next;
    }
}
