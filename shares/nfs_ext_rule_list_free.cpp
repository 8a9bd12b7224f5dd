/*
 * Frees the extended rules, reading each link before its rule goes, and then the head; null is
 * accepted.
 */
#include <cstdlib>

#include "kest_nfs.h"

void KESTNFSExtRuleListFree(KEST_NFS_RULE_LIST *pList)
{
    if (pList == nullptr) {
        return;
    }
    for (KEST_NFS_EXT_RULE *rule = pList->pExtRule; rule != nullptr;) {
        KEST_NFS_EXT_RULE *next = rule->pNext;
        free(rule);
        rule = next;
    }
    free(pList);
}
