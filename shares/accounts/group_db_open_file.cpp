/*
 * Opens the group databases under a base given by the caller. Just the outer pointer is checked;
 * *ppDb itself goes on to OnHandle as it is.
 */
#include "group_db_set.h"
#include "kest_group.h"
#include "qlib_err.h"

int KESTGroupDBOpenFile(KEST_GROUP_DB **ppDb, const char *szBase)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szBase, 0, -1);
    return kest::shares::OnHandle(ppDb, [szBase](void **handle) {
        return kest::shares::OpenSetFile(kest::shares::GroupDbSet(), handle, szBase);
    });
}
