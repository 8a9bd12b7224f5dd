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
    switch (errnum) {
    case EIO:
        QLIB_ERR_SET(QLIB_ERR_IO);
        break;
    case EINTR:
        QLIB_ERR_SET(QLIB_ERR_INTERRUPTED);
        break;
    case ENOSPC:
        QLIB_ERR_SET(QLIB_ERR_NO_SPACE);
        break;
    case EROFS:
        QLIB_ERR_SET(QLIB_ERR_READ_ONLY);
        break;
    default:
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        break;
    }
    // A close that stopped at writing keeps the library's memory and its
    // descriptor; the descriptor at least goes back.
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}
