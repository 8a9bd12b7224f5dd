#include <cstdlib>

#include "kest_nfs.h"
#include "nfs_rules.h"

int KESTNFSExtRuleSetAll(const char *szOldPath, const KEST_NFS_RULE_LIST *pExtList)
{
    KEST_NFS_RULE_LIST *target = kest::shares::nfs::NewHead(szOldPath);
    int rc = target != nullptr ? KESTNFSExportsWrite(KEST_NFS_EXPORTS, target, pExtList) : -1;
    // The map is keyed by the partition, which a new path on it keeps.
    if (rc == 0 && kest::shares::nfs::MapEntryWanted(szOldPath)) {
        rc = KESTNFSExportsMapSet(szOldPath, pExtList);
    }
    free(target);
    return rc;
}
