/*
 * Runs the shared check-and-rebuild routine on the caller's open group handle, with GroupDbSet
 * telling it which databases are meant.
 */
#include "group_db_set.h"
#include "kest_group.h"
#include "qlib_err.h"

int KESTGroupDBCheckAndRebuild(KEST_GROUP_DB **ppDb)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != *ppDb, 0, -1);
    return kest::shares::OnHandle(ppDb, [](void **handle) {
        return kest::shares::CheckAndRebuildSet(kest::shares::GroupDbSet(), handle);
    });
}
