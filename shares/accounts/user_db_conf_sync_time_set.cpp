/*
 * Records in the six user databases the sync state of the source file behind each. It needs a
 * handle with all of them open and is the last step of KESTUserDBBuild.
 */
#include "account_build.h"
#include "account_files.h"
#include "kest_user.h"
#include "qlib_err.h"

using kest::shares::kAppPrivilegeFile;
using kest::shares::kPasswdFile;
using kest::shares::kShadowFile;
using kest::shares::kSmbPasswdFile;
using kest::shares::kUserConfFile;

int UserDbConfSyncTimeSet(KEST_USER_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pName && nullptr != pDb->pUid && nullptr != pDb->pSmb &&
                       nullptr != pDb->pMisc && nullptr != pDb->pShadow &&
                       nullptr != pDb->pAppPrivilege,
                   0, -1);
    // passwd appears twice because the name and uid databases both come from it. A database added
    // to the handle needs a row here and a null test above.
    const struct {
        const char *source;
        QLIBBDB *db;
    } times[] = {
        {kPasswdFile, pDb->pName},   {kPasswdFile, pDb->pUid},
        {kShadowFile, pDb->pShadow}, {kUserConfFile, pDb->pMisc},
        {kSmbPasswdFile, pDb->pSmb}, {kAppPrivilegeFile, pDb->pAppPrivilege},
    };
    for (const auto &entry : times) {
        // The first failure ends the loop, and rows already stored stay stored.
        if (kest::shares::StoreSourceSync(entry.db, entry.source) != 0) {
            return -1;
        }
    }
    return 0;
}
