/*
 * Closes a user handle through the shared CloseSet, which is told the kind of set by UserDbSet.
 */
#include "kest_user.h"
#include "user_db_set.h"

void KESTUserDBClose(KEST_USER_DB *pDb)
{
    kest::shares::CloseSet(kest::shares::UserDbSet(), pDb);
}
