/*
 * Frees a whole rule chain, reading each link before its node is freed.
 */
#include <cstdlib>

#include "kest_firewall.h"

void KESTFWRulesFree(KEST_FW_RULES *pRules)
{
    while (pRules != nullptr) {
        KEST_FW_RULES *next = pRules->pNext;
        free(pRules->szPorts);
        free(pRules);
        pRules = next;
    }
}
