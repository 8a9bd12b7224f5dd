/*
 * Frees a section list, reading each link before its node is released; the null result lets a
 * caller reset its pointer in one statement.
 */
#include <cstdlib>

#include "kest_ddns.h"

KEST_DDNS_SECTION *KESTDDNSSectionListFree(KEST_DDNS_SECTION *pList)
{
    while (pList != nullptr) {
        KEST_DDNS_SECTION *next = pList->pNext;
        free(pList);
        pList = next;
    }
    return nullptr;
}
