#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "account_db_set.h"
#include "account_names.h"
#include "account_sources.h"
#include "err_keeper.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::shares {

namespace {

// Smaller than a database holding its reserved records: cut or not one.
constexpr off_t kMinimumSize = 8192;

enum class Decision { kNothing, kReopen, kRebuild };

int SourceStatCode(int errnum)
{
    switch (errnum) {
    case EACCES:
        return QLIB_ERR_ACCESS_DENIED;
    case ENOMEM:
        return QLIB_ERR_OUT_OF_MEMORY;
    case ENOENT:
        return QLIB_ERR_NO_SUCH_ENTRY;
    default:
        return QLIB_ERR_STAT_FAILED;
    }
}

// Whether the open database is still the file the live path names. A set
// replaced by another process shows here: the mark that process writes into
// the replaced files never reaches a handle that has their pages cached.
bool StillLive(QLIBBDB *db, const struct stat &live)
{
    struct stat opened;
    int fd = db->pDb->fd(db->pDb);
    return fd < 0 || fstat(fd, &opened) != 0 ||
           (opened.st_dev == live.st_dev && opened.st_ino == live.st_ino);
}

// Step one: the live files themselves. -1 when a mark cannot be read.
int CheckLiveFiles(const DbSet &set, void *handle, Decision &decision)
{
    for (size_t i = 0; i < set.count; ++i) {
        std::string path = std::string(set.liveBase) + set.files[i].suffix;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(),
                     strerror(errno));
            decision = Decision::kRebuild;
            return 0;
        }
        // A link laid at the name counts as missing: the set is made again.
        if (S_ISLNK(st.st_mode)) {
            QLIB_LOG(LOG_ERR, "%s:%d %s is a link, so rebuild db.", path.c_str());
            decision = Decision::kRebuild;
            return 0;
        }
        if (st.st_size < kMinimumSize) {
            QLIB_LOG(LOG_ERR, "%s:%d st_size(%s)=%lld, so rebuild db.", path.c_str(),
                     static_cast<long long>(st.st_size));
            decision = Decision::kRebuild;
            return 0;
        }
        QLIBBDB *db = *set.slot(handle, i);
        if (db == nullptr) {
            continue;  // not readable by this caller
        }
        if (!StillLive(db, st)) {
            decision = Decision::kReopen;
            return 0;
        }
        int mark = QLIBCBdbDeprecatedGet(db);
        if (mark == -1) {
            return -1;
        }
        if (mark == 1) {
            decision = Decision::kReopen;
            return 0;
        }
    }
    return 0;
}

bool IsCompared(const DbSet &set, size_t file)
{
    for (size_t n = 0; n < set.sourceCount; ++n) {
        if (set.sources[n].file == file) {
            return true;
        }
    }
    return false;
}

// What the set this one was built from holds now under the key, as its own
// check leaves it ("" for none); false when it cannot be opened.
bool MarkOf(const DbSet &from, const char *key, std::string &mark)
{
    void *other = OpenDefaultSet(from);
    if (other == nullptr) {
        return false;
    }
    core::ErrKeeper keep;
    if (GetText(*from.slot(other, 0), key, mark) != 0) {
        mark.clear();
    }
    CloseSet(from, other);
    return true;
}

// The set this one was built from: what the build took of it against what
// it holds now. One built before it kept its mark is built again first; one
// that cannot be opened or built decides nothing (this set stays as it is,
// as that one does).
int CheckBuiltFrom(const DbSet &set, void *handle, Decision &decision)
{
    QLIBBDB *db = set.builtFrom != nullptr ? *set.slot(handle, set.builtFromFile) : nullptr;
    if (db == nullptr) {
        return 0;
    }
    std::string recorded;
    if (GetText(db, set.builtFromKey, recorded) != 0) {
        if (QLIBCErrGet() != QLIB_ERR_NOT_FOUND) {
            return -1;
        }
        decision = Decision::kRebuild;
        return 0;
    }
    const DbSet &from = set.builtFrom();
    std::string live;
    bool opened = MarkOf(from, set.builtFromMark, live);
    if (opened && live.empty()) {
        opened = RebuildSet(from) == 0 && MarkOf(from, set.builtFromMark, live);
    }
    if (!opened) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be read: [%s] is kept as it is, kesterr=0x%04X",
                 from.liveBase, set.liveBase, QLIBCErrGet());
        return 0;
    }
    if (live != recorded) {
        decision = Decision::kRebuild;
    }
    return 0;
}

// Step two: the sources against what the set recorded of them: the time in
// seconds, and the stamp to the nanosecond with the size (a source whose
// recorded stamp does not prove its content read again). A file without its
// time is stale whatever it holds: a build stopped before it.
int CheckSources(const DbSet &set, void *handle, Decision &decision)
{
    for (size_t n = 0; n < set.sourceCount; ++n) {
        const DbSource &source = set.sources[n];
        // Opened once for its status and to tell whether anyone writes it;
        // a caller that may not read it has its status alone.
        base::UniqueFd fd(open(source.path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (fd.Valid() ? fstat(fd.Get(), &st) != 0 : stat(source.path, &st) != 0) {
            QLIB_ERR_SET(SourceStatCode(errno));
            return -1;
        }
        QLIBBDB *db = *set.slot(handle, source.file);
        if (db == nullptr) {
            continue;
        }
        int stale = QLIBCBdbIsNeedToRebuild(db, static_cast<int>(st.st_mtime));
        if (stale < 0 && QLIBCErrGet() != QLIB_ERR_NOT_FOUND) {
            return -1;
        }
        if (stale != 0 || !SourceStillRecorded(db, source.path, fd.Get(), st)) {
            decision = Decision::kRebuild;
            return 0;
        }
    }
    for (size_t i = 0; i < set.count; ++i) {
        QLIBBDB *db = *set.slot(handle, i);
        int recorded = 0;
        if (db == nullptr || IsCompared(set, i)) {
            continue;
        }
        if (QLIBIBdbConfSyncTimeGet(db, &recorded) != 0) {
            if (QLIBCErrGet() != QLIB_ERR_NOT_FOUND) {
                return -1;
            }
            decision = Decision::kRebuild;
            return 0;
        }
    }
    return CheckBuiltFrom(set, handle, decision);
}

}  // namespace

int CheckAndRebuildSet(const DbSet &set, void **pHandle)
{
    if (pHandle == nullptr || *pHandle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Decision decision = Decision::kNothing;
    if (CheckLiveFiles(set, *pHandle, decision) != 0) {
        return -1;
    }
    if (decision == Decision::kNothing && CheckSources(set, *pHandle, decision) != 0) {
        return -1;
    }
    if (decision == Decision::kNothing) {
        return 0;
    }
    if (decision == Decision::kRebuild) {
        if (RebuildSet(set) != 0) {
            QLIBCLog(LOG_ERR, set.rebuildFailedLog, QLIB_SOURCE_FILE, __LINE__, QLIBCErrGet());
            return -1;
        }
        // Other processes still holding the replaced files reopen.
        for (size_t i = 0; i < set.count; ++i) {
            QLIBBDB *db = *set.slot(*pHandle, i);
            if (db != nullptr && QLIBCBdbDeprecatedSet(db, 1) != 0) {
                return -1;
            }
        }
    }
    if (OpenSetFile(set, pHandle, set.liveBase) < 0) {
        if (set.reopenFailedLog != nullptr) {
            QLIBCLog(LOG_ERR, set.reopenFailedLog, QLIB_SOURCE_FILE, __LINE__, QLIBCErrGet());
        }
        return -1;
    }
    return 1;
}

}  // namespace kest::shares
