/*
 * Frees the rule chain before the record that points to it; null is accepted.
 */
#include <cstdlib>

#include "kest_firewall.h"

void KESTFWInfoFree(KEST_FW_INFO *pInfo)
{
    if (pInfo == nullptr) {
        return;
    }
    KESTFWRulesFree(pInfo->pRules);
    free(pInfo);
}
