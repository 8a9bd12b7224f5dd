#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "index_switches.h"
#include "kest_ea.h"
#include "kest_share.h"
#include "kest_share_index.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_proc.h"
#include "share-records/share_volume_kind.h"

namespace {

// A fresh database made from the schema; the folder is made first when it is
// not one.
int CreateDatabase(const std::string &db)
{
    unlink(db.c_str());
    const std::string folder = kest::base::PathFolder(db);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        unlink(folder.c_str());
        if (EAMkdir(1, folder.c_str()) != 0) {
            return -1;
        }
    }
    int schema = open(KEST_FINDEX_SCHEMA, O_RDONLY | O_CLOEXEC);
    if (schema < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char *argv[] = {const_cast<char *>("sqlite3"), const_cast<char *>(db.c_str()), nullptr};
    int status = QLIBIProcExecvInput(KEST_FINDEX_SQLITE, argv, schema);
    close(schema);
    if (status != 0) {
        if (status > 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
        return -1;
    }
    // The daemon works on it as whoever it runs as.
    chmod(db.c_str(), 0777);
    return 0;
}

int Start(const KESTSHARE &share, const std::string &db)
{
    if (CreateDatabase(db) != 0) {
        return -1;
    }
    if (KESTFIndexAdd(share.szPath, nullptr, KEST_FINDEX_OP_REBUILD) != 0) {
        return -1;
    }
    return KESTFIndexNotify(share.szName, KEST_FINDEX_START);
}

// The files go whether or not the daemon heard of it: one that does not
// answer is not indexing the share either.
int Stop(const KESTSHARE &share, const std::string &db)
{
    KESTFIndexNotify(share.szName, KEST_FINDEX_STOP);
    char queue[PATH_MAX];
    if (KESTShareFIndexQueuePathGet(share.szName, queue, sizeof queue) < 0) {
        return -1;
    }
    std::string journal = db + "-journal";
    std::string queueTmp = std::string(queue) + ".tmp";
    char *argv[] = {const_cast<char *>("rm"),
                    const_cast<char *>("-rf"),
                    const_cast<char *>(db.c_str()),
                    const_cast<char *>(journal.c_str()),
                    queue,
                    const_cast<char *>(queueTmp.c_str()),
                    nullptr};
    if (QLIBCProcExecv("/bin/rm", argv, 1) != 0) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTShareFIndexSet(int mode, const char *szName)
{
    QLIB_ARG_CHECK(((void *)0) != szName, 0, -1);
    if (!kest::shares::index::FileIndexSupported()) {
        QLIB_ERR_SET(QLIB_ERR_INDEX_DAEMON_DOWN);
        return -1;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGet(szName, &share) != 0) {
        KESTShareFree(share);
        return -1;
    }
    int rc = -1;
    char db[PATH_MAX];
    if (kest::shares::share::IsOnExternal(share->szPath)) {
        QLIB_ERR_SET(QLIB_ERR_ACTION_NOT_ALLOWED);
    } else if (KESTShareFIndexDBPathGet(szName, db, sizeof db) >= 0) {
        rc = mode == 1 ? Start(*share, db) : Stop(*share, db);
    }
    KESTShareFree(share);
    return rc;
}
