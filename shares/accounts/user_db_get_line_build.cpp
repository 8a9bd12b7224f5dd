/*
 * Stores the lines of a source file under their first field, through LinesByFirstField.
 * KESTUserDBBuild uses it for the shadow, settings and smb files, all with a colon as separator.
 */
#include "account_build.h"
#include "kest_user.h"
#include "qlib_err.h"

int UserDBGetLineBuild(QLIBBDB *pDb, const char *szFile, const char *szSeps)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szFile, 0, -1);
    QLIB_ARG_CHECK(nullptr != szSeps, 0, -1);
    return kest::shares::LinesByFirstField(pDb, szFile, szSeps,
                                           "%s:%d %s format error, user name = %s",
                                           "%s:%d Fail to read the end of the file. errno=%d/%m");
}
