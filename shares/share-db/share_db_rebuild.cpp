/*
 * Rebuilds the live database through the shared set description.
 */
#include "kest_share.h"
#include "share_db_access.h"

int KESTShareDBRebuild(void)
{
    return kest::shares::RebuildSet(kest::shares::ShareDbSet());
}
