/*
 * Frees the extended rules, then the head; null is accepted.
 */
#include <cstdlib>

#include "kest_nfs.h"
#include "nfs_rules.h"

void KESTNFSExtRuleListFree(KEST_NFS_RULE_LIST *pList)
{
    if (pList != nullptr) {
        kest::shares::nfs::FreeRules(pList->pExtRule);
        free(pList);
    }
}
