#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "bdb_change_counts.h"
#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_log.h"

int QLIBCBdbClose(QLIBBDB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    DB *db = pDb->pDb;
    kest::core::BdbChangesForget(pDb);
    free(pDb);
    if (db == nullptr) {
        return 0;
    }
    // Closing writes the cached pages: a failure there loses records.
    int fd = db->fd(db);
    if (db->close(db) == 0) {
        return 0;
    }
    int errnum = errno;
    QLIB_LOG(LOG_ERR, "%s:%d errno=%d/%m, db->close failed.", errnum);
    QLIB_ERR_SET(
        kest::core::ErrFromErrno(errnum, {EIO, EINTR, ENOSPC, EROFS}, QLIB_ERR_WRITE_FAILED));
    // A close that stopped at writing keeps the library's memory and its
    // descriptor; the descriptor at least goes back.
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}
