/*
 * Opens the default user databases through the shared OpenDefaultSet and casts its untyped result
 * to a user handle.
 */
#include "kest_user.h"
#include "user_db_set.h"

KEST_USER_DB *KESTUserDBOpenDefault(void)
{
    return static_cast<KEST_USER_DB *>(kest::shares::OpenDefaultSet(kest::shares::UserDbSet()));
}
