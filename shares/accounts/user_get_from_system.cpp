/*
 * Fetches a user from the system accounts by the name exactly as given, with no change of case.
 */
#include "account_system.h"
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserGetFromSystem(const char *szUserName, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK(nullptr != szUserName, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppUser, 0, -1);
    return kest::shares::SystemUserByName(szUserName, ppUser);
}
