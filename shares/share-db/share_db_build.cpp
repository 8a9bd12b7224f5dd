#include <cerrno>
#include <sys/stat.h>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_account_dbs.h"
#include "share_db_access.h"
#include "share_conf_reader.h"

int kest::shares::BuildShareSections(FILE *stream, KEST_SHARE_DB *db)
{
    // A section that cannot be stored is left out; the build goes on.
    kest::shares::share::AccountDbs dbs;
    auto store = [db, &dbs](const char *name, int type, const QLIBSZLIST *list,
                            const QLIBSZHASH *hash) {
        if (kest::shares::share::SetOne(db, list, hash, name, type, dbs) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d ShareDBSetOne() failed! kesterr=0x%04X", QLIBCErrGet());
        }
    };
    return kest::shares::share::ReadShareConf(stream, store);
}

int KESTShareDBBuild(FILE *pStream, KEST_SHARE_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pStream, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    if (kest::shares::BuildShareSections(pStream, pDb) != 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fileno(pStream), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fstat() failed!! errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    if (QLIBCBdbConfSyncTimeSet(pDb->pDb, static_cast<int>(st.st_mtime)) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}
