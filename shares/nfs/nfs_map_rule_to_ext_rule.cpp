/*
 * Makes a new list of extended rules from basic ones, in the same order, through MapRules. The
 * caller's pointer is set only on success, and the caller then owns the list.
 */
#include <cerrno>
#include <cstring>

#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSMapRuleToExtRule(const KEST_NFS_RULE_LIST *pList, KEST_NFS_RULE_LIST **ppExtList)
{
    if (pList == nullptr || ppExtList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_RULE_LIST *head = kest::shares::nfs::NewHead(pList->szPath);
    if (head == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory for: errno=%s", strerror(errno));
        return -1;
    }
    // A basic rule stands for the sys flavour from a reserved port.
    auto sysOnly = [](const KEST_NFS_RULE &, KEST_NFS_EXT_RULE &ext) { ext.sys = 1; };
    // Each rule starts zeroed, so the Kerberos flavours and the insecure setting stay off.
    if (!kest::shares::nfs::MapRules(pList->pRule, &head->pExtRule, sysOnly)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
        QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTNFSMapOptToExtOpt errno=%s", strerror(errno));
        // MapRules leaves the rules made so far linked to the head, so this frees them too.
        KESTNFSExtRuleListFree(head);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *ppExtList = head;
    return 0;
}
