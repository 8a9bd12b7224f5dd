/*
 * Tells whether an account has expired from the expiry day in its record, with -1 for a null name
 * or a failed lookup.
 */
#include "kest_user.h"

int KESTUserIsExpired(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    KESTUSER *user = nullptr;
    int expired = -1;
    if (KESTUserGet(szName, &user) == 0) {
        expired = KESTUserCheckExpired(user->expireDay);
    }
    KESTUserFree(user);
    return expired;
}
