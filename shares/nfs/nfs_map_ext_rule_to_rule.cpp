/*
 * Makes a new list of basic rules from extended ones, in the same order, through MapRules. The
 * caller's pointer is set only on success, and the caller then owns the list.
 */
#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSMapExtRuleToRule(const KEST_NFS_RULE_LIST *pExtList, KEST_NFS_RULE_LIST **ppList)
{
    if (pExtList == nullptr || ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_RULE_LIST *head = kest::shares::nfs::NewHead(pExtList->szPath);
    if (head == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
        return -1;
    }
    // The host, access, squash and sync that MapRules copies are enough; flavours and the insecure
    // setting are dropped.
    auto basicFields = [](const KEST_NFS_EXT_RULE &, KEST_NFS_RULE &) {};
    if (!kest::shares::nfs::MapRules(pExtList->pExtRule, &head->pRule, basicFields)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
        QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTNFSMapExtendOptToOpt");
        KESTNFSRuleListFree(head);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *ppList = head;
    return 0;
}
