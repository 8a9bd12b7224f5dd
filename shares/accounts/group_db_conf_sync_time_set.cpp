/*
 * Records in the three group databases the modification times of the source files behind them.
 * SourceTime takes a time from the caller's stream or, without one, from the file at its known
 * path. Both times are read before the first is stored, so an unreadable source leaves the
 * databases untouched.
 */
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "account_build.h"
#include "account_files.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "qlib_log.h"

using kest::shares::kGroupDescFile;
using kest::shares::kGroupFile;

namespace {

// The modification time of a source stream, or of the file opened here.
bool SourceTime(FILE *stream, const char *path, time_t &mtime)
{
    FILE *own = nullptr;
    if (stream == nullptr) {
        own = fopen(path, "re");
        if (own == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return false;
        }
        stream = own;
    }
    // fstat on the open descriptor dates the very file the stream reads, even if the path has
    // since come to name another.
    struct stat st;
    bool ok = fstat(fileno(stream), &st) == 0;
    if (!ok) {
        QLIB_LOG(LOG_ERR, "%s:%d stat [%s] failed!! errno=%d/%m", path, errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
    }
    // A stream passed in stays open for its owner; what was opened here is closed on failure too.
    if (own != nullptr) {
        fclose(own);
    }
    if (ok) {
        mtime = st.st_mtime;
    }
    return ok;
}

}  // namespace

int GroupDbConfSyncTimeSet(KEST_GROUP_DB *pDb, FILE *pGroup, FILE *pDesc)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pName && nullptr != pDb->pId && nullptr != pDb->pDesc, 0, -1);
    time_t group = 0;
    time_t desc = 0;
    if (!SourceTime(pGroup, kGroupFile, group) || !SourceTime(pDesc, kGroupDescFile, desc)) {
        return -1;
    }
    // The id and name databases share the group file's time. The first failure stops the chain,
    // and times already stored stay.
    if (kest::shares::StoreSourceSync(pDb->pId, kGroupFile, &group) != 0 ||
        kest::shares::StoreSourceSync(pDb->pName, kGroupFile, &group) != 0 ||
        kest::shares::StoreSourceSync(pDb->pDesc, kGroupDescFile, &desc) != 0) {
        return -1;
    }
    return 0;
}
