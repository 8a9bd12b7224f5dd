/*
 * Wraps the target path in a short-lived head for KESTNFSExportsWrite; a null or overlong path
 * fails before any write.
 */
#include <cstdlib>

#include "kest_nfs.h"
#include "nfs_rules.h"

int KESTNFSExtRuleSet(const char *szFile, const char *szTarget, const KEST_NFS_RULE_LIST *pExtList)
{
    KEST_NFS_RULE_LIST *target = kest::shares::nfs::NewHead(szTarget);
    if (target == nullptr) {
        return -1;
    }
    int rc = KESTNFSExportsWrite(szFile, target, pExtList);
    free(target);
    return rc;
}
