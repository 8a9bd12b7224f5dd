/*
 * Reads a path's extended rules and hands them out as basic ones: 1 with a list, 0 when the path
 * has none, -1 on failure.
 */
#include "kest_nfs.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSPlainRuleGet(const char *szFile, const char *szTarget, KEST_NFS_RULE_LIST **ppList)
{
    if (!KESTNFSIsVolumePath(szTarget)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters: szTargetPath=%s",
                 szTarget != nullptr ? szTarget : "(null)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_RULE_LIST *ext = nullptr;
    int found = KESTNFSRuleGet(szFile, szTarget, &ext);
    // Without a list there is nothing to convert or free, so 0 and -1 pass through.
    if (found != 1) {
        return found;
    }
    int rc = KESTNFSMapExtRuleToRule(ext, ppList);
    KESTNFSExtRuleListFree(ext);
    if (rc != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTNFSMapExtRuleToRule faild");
        return -1;
    }
    return 1;
}
