/*
 * Opens the default group databases through the shared OpenDefaultSet and casts its untyped result
 * to a group handle.
 */
#include "group_db_set.h"
#include "kest_group.h"

KEST_GROUP_DB *KESTGroupDBOpenDefault(void)
{
    return static_cast<KEST_GROUP_DB *>(kest::shares::OpenDefaultSet(kest::shares::GroupDbSet()));
}
