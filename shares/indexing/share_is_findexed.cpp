/*
 * Tells whether the share found for a path has file indexing on; a null path or failed lookup
 * gives 0.
 */
#include "kest_share.h"
#include "kest_share_index.h"

int KESTShareIsFIndexed(const char *szPath)
{
    KESTSHARE *share = nullptr;
    int indexed = szPath != nullptr && KESTShareGetByAttrStr(szPath, 1, &share) == 0 &&
                  (share->flags & KEST_SHARE_FILEINDEX);
    KESTShareFree(share);
    return indexed ? 1 : 0;
}
