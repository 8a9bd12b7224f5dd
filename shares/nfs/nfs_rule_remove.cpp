/*
 * Removes a path's rules by setting a null list.
 */
#include "kest_nfs.h"

int KESTNFSRuleRemove(const char *szFile, const char *szPath)
{
    return KESTNFSRuleSet(szFile, szPath, nullptr);
}
