/*
 * Finds a user by uid in the user database, and asks the system accounts when that lookup returns
 * anything but 0.
 */
#include "account_system.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserGetByUid(uid_t uid, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK_TEXT(nullptr != ppUser, "((void *)0) != ppUser", 0, -1);
    if (KESTUserDBGetByUid(uid, ppUser) == 0) {
        return 0;
    }
    return kest::shares::SystemUserByUid(uid, ppUser);
}
