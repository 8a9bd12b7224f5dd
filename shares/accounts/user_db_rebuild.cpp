/*
 * Rebuilds the user databases through the shared RebuildSet; the caller needs no handle.
 */
#include "kest_user.h"
#include "user_db_set.h"

int KESTUserDBRebuild(void)
{
    return kest::shares::RebuildSet(kest::shares::UserDbSet());
}
