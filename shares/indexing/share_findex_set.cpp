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
#include "metadata/ea_place.h"
#include "program_run.h"
#include "qlib_err.h"
#include "share-records/share_volume_kind.h"
#include "tree_path.h"
#include "tree_private.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

// The share's folder in its volume's "@eaDir", which holds the index, the
// queue and their companions: reached with no link followed on the way, made
// (as a metadata folder) when missing; anything else at its name goes first.
bool IndexFolder(const KESTSHARE &share, bool make, kest::core::Folder *folder)
{
    namespace ea = kest::shares::ea;
    ea::Place place;
    kest::core::Folder eaDir;
    if (!place.Open(share.szPath)) {
        return false;
    }
    int there = make ? (place.MakeEaDir(&eaDir) ? 1 : -1) : place.EaDir(&eaDir);
    if (there <= 0) {
        errno = there == 0 ? ENOENT : errno;
        return false;
    }
    struct stat st;
    if (ea::Has(eaDir, place.Name(), &st) && !S_ISDIR(st.st_mode)) {
        if (!make || !ea::RemoveIfThere(eaDir, place.Name())) {
            return false;
        }
    }
    if (make) {
        return ea::MakeMetaFolder(eaDir, place.Name(), folder);
    }
    there = ea::OpenIfThere(eaDir, place.Name(), folder);
    errno = there == 0 ? ENOENT : errno;
    return there == 1;
}

// A fresh database made from the schema. sqlite3 opens its files by their
// text path (a held "/proc/self/fd/N" is turned back into the folder's path),
// so it builds the database in a private folder of root's (tree_private.h);
// the database is then copied into the index folder by descriptor, with its
// mode, and renamed over whatever stood at its name.
int CreateDatabase(const KESTSHARE &share, const std::string &db)
{
    const std::string dbName = kest::base::PathName(db);
    kest::core::Folder folder;
    if (!IndexFolder(share, true, &folder)) {
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    kest::core::PrivateWorkFolder work;
    kest::base::UniqueFd schema(open(KEST_FINDEX_SCHEMA, O_RDONLY | O_CLOEXEC));
    if (!schema.Valid() || !work.Make()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    kest::core::RunOptions options;
    options.inputFd = schema.Get();
    int status =
        kest::core::Run({KEST_FINDEX_SQLITE, work.PathOf(dbName.c_str())}, options).Result();
    // The daemon works on it as whoever it runs as.
    kest::core::FileCopyAt how;
    how.mode = 0777;
    how.keepOwner = false;
    if (status != 0 ||
        !kest::core::CopyFileAt(work.Dir(), dbName.c_str(), folder, dbName.c_str(), how)) {
        // A program that could not run has said so in its own code.
        if (status >= 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        }
        return -1;
    }
    return 0;
}

int Start(const KESTSHARE &share, const std::string &db)
{
    if (CreateDatabase(share, db) != 0) {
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
    // Each goes from the index folder's descriptor, a link as a link.
    kest::core::Folder folder;
    if (!IndexFolder(share, false, &folder)) {
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    }
    const std::string dbName = kest::base::PathName(db);
    const std::string queueName = kest::base::PathName(queue);
    for (const std::string &name : {dbName, dbName + "-journal", queueName, queueName + ".tmp"}) {
        if (!kest::core::RemoveTree(folder, name.c_str())) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            return -1;
        }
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
