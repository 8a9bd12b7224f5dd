/*
 * Frees the basic rules and then the head, leaving any pExtRule chain alone; null is accepted.
 */
#include <cstdlib>

#include "kest_nfs.h"

void KESTNFSRuleListFree(KEST_NFS_RULE_LIST *pList)
{
    if (pList == nullptr) {
        return;
    }
    for (KEST_NFS_RULE *rule = pList->pRule; rule != nullptr;) {
        KEST_NFS_RULE *next = rule->pNext;
        free(rule);
        rule = next;
    }
    free(pList);
}
