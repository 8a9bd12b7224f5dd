/*
 * Opens the user databases under a base given by the caller. Just the outer pointer is checked;
 * *ppDb itself goes on to OnHandle as it is.
 */
#include "kest_user.h"
#include "qlib_err.h"
#include "user_db_set.h"

int KESTUserDBOpenFile(KEST_USER_DB **ppDb, const char *szBase)
{
    QLIB_ARG_CHECK(nullptr != ppDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szBase, 0, -1);
    return kest::shares::OnHandle(ppDb, [szBase](void **handle) {
        return kest::shares::OpenSetFile(kest::shares::UserDbSet(), handle, szBase);
    });
}
