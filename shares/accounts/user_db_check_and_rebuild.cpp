/*
 * Runs the shared check-and-rebuild routine on the caller's open user handle, with UserDbSet
 * telling it which databases are meant.
 */
#include "kest_user.h"
#include "qlib_err.h"
#include "user_db_set.h"

int KESTUserDBCheckAndRebuild(KEST_USER_DB **ppDb)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != *ppDb, 0, -1);
    return kest::shares::OnHandle(ppDb, [](void **handle) {
        return kest::shares::CheckAndRebuildSet(kest::shares::UserDbSet(), handle);
    });
}
