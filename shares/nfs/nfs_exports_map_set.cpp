/*
 * Files a path's rule list in KEST_NFS_EXPORTS_MAP, keyed by device GUID and partition when the
 * lookup finds them and by the path itself otherwise.
 */
#include <cstdio>
#include <string>

#include "kest_extvol.h"
#include "kest_nfs.h"
#include "kest_volume_list.h"
#include "qlib_err.h"

int KESTNFSExportsMapSet(const char *szPath, const KEST_NFS_RULE_LIST *pExtList)
{
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Mount paths change from one attachment to the next; the partition does not.
    char guid[64] = "";
    int partition = 0;
    int found = KESTFSExtDevGUIDPartNumGet(szPath, guid, sizeof guid, &partition);
    if (found < 0) {
        return -1;
    }
    std::string key = szPath;
    if (found == 1) {
        // Partition 3 gives the GUID and "|3"; 1 or less gives the GUID and "|" alone.
        key = partition > 1 ? std::string(guid) + "|" + std::to_string(partition)
                            : std::string(guid) + "|";
    }
    return KESTNFSExtRuleSet(KEST_NFS_EXPORTS_MAP, key.c_str(), pExtList);
}
