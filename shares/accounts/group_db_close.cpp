/*
 * Closes a group handle through the shared CloseSet, which is told the kind of set by GroupDbSet.
 */
#include "group_db_set.h"
#include "kest_group.h"

void KESTGroupDBClose(KEST_GROUP_DB *pDb)
{
    kest::shares::CloseSet(kest::shares::GroupDbSet(), pDb);
}
