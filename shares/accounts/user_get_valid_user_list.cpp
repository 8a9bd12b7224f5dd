/*
 * Cleans a list of names against the default user database, opened for this one call. No group
 * database is passed, so a group name that is not passed over fails the whole list.
 */
#include "kest_user.h"
#include "qlib_err.h"

int KESTUserGetValidUserList(const char *const *rgszNames, char **ppszOut, size_t *pcbOut)
{
    QLIB_ARG_CHECK(nullptr != rgszNames, 0, -1);
    KEST_USER_DB *db = KESTUserDBOpenDefault();
    if (db == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc = KESTUserValidListBuild(rgszNames, ppszOut, pcbOut, nullptr, db);
    KESTUserDBClose(db);
    return rc;
}
