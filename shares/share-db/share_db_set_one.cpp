/*
 * Stores one configuration section in the share database, in a form chosen by the section type.
 * The pairs of a share section become a record, which is saved and then freed here, while the
 * lines of a reserved section are stored as a plain list under the section's name. Either way 0
 * means stored and -1 means refused or failed.
 */
#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_account_dbs.h"
#include "share_db_view.h"

int kest::shares::share::SetOne(KEST_SHARE_DB *pDb, const QLIBSZLIST *pList,
                                const QLIBSZHASH *pHash, const char *szName, int iType,
                                AccountDbs &dbs)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    if (iType == KEST_SHARE_SECTION_SHARE) {
        if (QLIBCSzHashCount(pHash) < 1) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        KESTSHARE *share = AllocFromConf(szName, pHash, dbs);
        if (share == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d ShareAllocFromConf [%s] failed. kesterr=0x%04X", szName,
                     QLIBCErrGet());
            return -1;
        }
        // The result is kept so that the record is freed whether or not the save worked.
        int rc = KESTShareDBSet(pDb, nullptr, share);
        KESTShareFree(share);
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTShareDBSet failed. kesterr=0x%04X", QLIBCErrGet());
        }
        return rc;
    }
    if (iType == KEST_SHARE_SECTION_RESERVED) {
        if (QLIBCSzListCount(pList) < 1) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // The change is begun first because that may reopen the database and replace pDb->pDb,
        // which is read only afterwards; if it fails, nothing is written.
        if (kest::shares::ShareViewBeginChange(pDb) != 0 ||
            QLIBCListDBSet(pDb->pDb, szName, pList) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCListDBSet [%s] failed. kesterr=0x%04X", szName,
                     QLIBCErrGet());
            return -1;
        }
        return 0;
    }
    QLIB_LOG(LOG_ERR, "%s:%d section type is unexpected! iSecType=%d", iType);
    QLIB_ERR_SET(QLIB_ERR_SECTION_EMPTY);
    return -1;
}

int ShareDBSetOne(KEST_SHARE_DB *pDb, const QLIBSZLIST *pList, const QLIBSZHASH *pHash,
                  const char *szName, int iType)
{
    kest::shares::share::AccountDbs dbs;
    return kest::shares::share::SetOne(pDb, pList, pHash, szName, iType, dbs);
}
