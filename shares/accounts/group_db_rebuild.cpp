/*
 * Rebuilds the group databases through the shared RebuildSet; the caller needs no handle.
 */
#include "group_db_set.h"
#include "kest_group.h"

int KESTGroupDBRebuild(void)
{
    return kest::shares::RebuildSet(kest::shares::GroupDbSet());
}
