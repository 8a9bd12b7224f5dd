/*
 * Writes a path's basic rules, as extended ones, to the exports file and then, where
 * MapEntryWanted says so, to the exports map; the map is left alone when the first write fails.
 */
#include <cstdlib>

#include "kest_nfs.h"
#include "nfs_rules.h"

int KESTNFSRuleSetAll(const char *szPath, const KEST_NFS_RULE_LIST *pList)
{
    KEST_NFS_RULE_LIST *ext = nullptr;
    if (pList != nullptr && KESTNFSMapRuleToExtRule(pList, &ext) != 0) {
        return -1;
    }
    KEST_NFS_RULE_LIST *target = kest::shares::nfs::NewHead(szPath);
    int rc = target != nullptr ? KESTNFSExportsWrite(KEST_NFS_EXPORTS, target, ext) : -1;
    if (rc == 0 && kest::shares::nfs::MapEntryWanted(szPath)) {
        rc = KESTNFSExportsMapSet(szPath, ext);
    }
    free(target);
    KESTNFSExtRuleListFree(ext);
    return rc;
}
