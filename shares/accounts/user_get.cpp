/*
 * Looks a user up by name, with the kind of the name choosing the source: KESTUserGetFromDB for
 * local accounts, KESTUserGetFromSystem for the others.
 */
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserGet(const char *szUserName, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szUserName, "((void *)0) != szUserName", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != ppUser, "NULL != ppUser", 0, -1);
    if (KESTUserKindGet(szUserName) & KEST_USER_KIND_LOCAL) {
        return KESTUserGetFromDB(szUserName, ppUser);
    }
    return KESTUserGetFromSystem(szUserName, ppUser);
}
