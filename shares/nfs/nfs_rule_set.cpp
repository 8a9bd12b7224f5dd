/*
 * Converts basic rules to extended ones for KESTNFSExtRuleSet; a null list is passed on as null,
 * which removes the target's entries.
 */
#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_log.h"

int KESTNFSRuleSet(const char *szFile, const char *szTarget, const KEST_NFS_RULE_LIST *pList)
{
    KEST_NFS_RULE_LIST *ext = nullptr;
    if (pList != nullptr && KESTNFSMapRuleToExtRule(pList, &ext) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTNFSMapRuleToExtRule faild");
        return -1;
    }
    int rc = KESTNFSExtRuleSet(szFile, szTarget, ext);
    KESTNFSExtRuleListFree(ext);
    return rc;
}
