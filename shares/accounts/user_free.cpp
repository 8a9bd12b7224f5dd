/*
 * Releases a user record with one free, since KESTUserAlloc keeps the texts in the same block.
 * Null is accepted.
 */
#include <cstdlib>

#include "kest_user.h"

void KESTUserFree(KESTUSER *pUser)
{
    free(pUser);
}
