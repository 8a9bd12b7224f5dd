// The database sets of users and groups (and of shares): opened, built fresh
// under temporary names in /tmp, put in place of the live files and rebuilt
// when stale or untrusted.

#include "account_db_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "account_euid.h"
#include "change_generation.h"
#include "file_trust.h"
#include "unique_fd.h"
#include "qlib_bdb_mode.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares {

namespace {

// The sets live in /tmp, in memory: a build or a held handle keeps the
// pages it touched rather than reading them again.
constexpr unsigned kCacheBytes = 16u << 20;

std::string FilePath(const char *base, const DbFile &file)
{
    return std::string(base) + file.suffix;
}

// Read-write, or read-only for a caller that may not write the file.
QLIBBDB *OpenExisting(const std::string &path, const DbFile &file)
{
    QLIBBDB *db = QLIBIBdbOpenCached(path.c_str(), O_RDWR, file.dup, file.mode, kCacheBytes);
    if (db == nullptr && QLIBCErrGet() == QLIB_ERR_ACCESS_DENIED) {
        db = QLIBIBdbOpenCached(path.c_str(), O_RDONLY, file.dup, file.mode, kCacheBytes);
    }
    return db;
}

// A new file of a set being built, made empty beforehand under a name of
// its own: never an old one or one behind a link.
QLIBBDB *OpenFresh(const std::string &path, const DbFile &file)
{
    QLIBBDB *db = QLIBIBdbOpenCached(path.c_str(), O_RDWR, file.dup, file.mode, kCacheBytes);
    if (db != nullptr && QLIBCBdbDeprecatedSet(db, 0) != 0) {
        QLIBCBdbClose(db);
        db = nullptr;
    }
    return db;
}

// A new file of a set opened by a caller's base: never an old one or one
// behind a link.
QLIBBDB *CreateFresh(const std::string &path, const DbFile &file)
{
    QLIBBDB *db = QLIBIBdbOpenCached(path.c_str(), O_RDWR | O_CREAT | O_EXCL, file.dup, file.mode,
                                     kCacheBytes);
    if (db != nullptr && QLIBCBdbDeprecatedSet(db, 0) != 0) {
        QLIBCBdbClose(db);
        db = nullptr;
    }
    return db;
}

int RenameFailureCode(int errnum)
{
    return errnum == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_RENAME_FAILED;
}

// How the files of a handle are named and found.
enum class Files {
    kLive,    // the live set in /tmp: only root's own files count
    kOpened,  // a caller's base: a missing file is made
    kFresh,   // a build's temporaries, made empty already
};

std::vector<std::string> PathsOf(const DbSet &set, const char *base)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < set.count; ++i) {
        paths.push_back(FilePath(base, set.files[i]));
    }
    return paths;
}

// OpenSet over the files at paths. 0 every file was there, 1 one was made
// or (live) is missing or not root's, -1.
int OpenPaths(const DbSet &set, void **pHandle, const std::vector<std::string> &paths, Files files)
{
    void *handle = set.alloc();
    if (handle == nullptr) {
        return -1;
    }
    if (files == Files::kLive && set.liveOpening != nullptr && !set.liveOpening(handle)) {
        CloseSet(set, handle);
        CloseSet(set, *pHandle);
        *pHandle = nullptr;
        return -1;
    }
    int result = 0;
    for (size_t i = 0; i < set.count; ++i) {
        const DbFile &file = set.files[i];
        const std::string &path = paths[i];
        QLIBBDB **slot = set.slot(handle, i);
        if (files == Files::kLive) {
            bool trusted = false;
            *slot = OpenLiveDb(path, file, false, &trusted);
            // A file this caller may not read is no missing file: it is
            // served without it, as an account without that data.
            if (!trusted || (*slot == nullptr && QLIBCErrGet() != QLIB_ERR_ACCESS_DENIED)) {
                result = 1;
            }
            continue;
        }
        if (files == Files::kOpened) {
            *slot = OpenExisting(path, file);
            if (*slot != nullptr) {
                continue;
            }
        }
        *slot = files == Files::kFresh ? OpenFresh(path, file) : CreateFresh(path, file);
        if (*slot == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbOpen [%s] failed. kesterr=0x%04X", path.c_str(),
                     QLIBCErrGet());
            CloseSet(set, handle);
            CloseSet(set, *pHandle);
            *pHandle = nullptr;
            return -1;
        }
        result = 1;
    }
    CloseSet(set, *pHandle);
    *pHandle = handle;
    return result;
}

// OpenSetFile over the files at paths: a set that was not all there is
// built.
int OpenPathsBuilt(const DbSet &set, void **pHandle, const std::vector<std::string> &paths,
                   Files files)
{
    void *handle = nullptr;
    int result = OpenPaths(set, &handle, paths, files);
    if (result < 0) {
        return -1;
    }
    if (result == 1) {
        if (set.build(handle) != 0) {
            CloseSet(set, handle);
            return -1;
        }
        // Closing writes the built data out; the handle goes on fresh.
        for (size_t i = 0; i < set.count; ++i) {
            QLIBBDB **slot = set.slot(handle, i);
            int closed = QLIBCBdbClose(*slot);
            *slot = closed == 0 ? OpenExisting(paths[i], set.files[i]) : nullptr;
            if (*slot == nullptr) {
                QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbOpen [%s] failed. kesterr=0x%04X",
                         paths[i].c_str(), QLIBCErrGet());
                CloseSet(set, handle);
                return -1;
            }
        }
    }
    CloseSet(set, *pHandle);
    *pHandle = handle;
    return result;
}

// The temporaries of one build, each made exclusively under a name with a
// random tail beside the live file ("<temporary base><suffix>.XXXXXX"), so
// that nothing anyone laid there in advance is opened. Removed when they go,
// but for those that took their live name.
class BuildFiles {
public:
    explicit BuildFiles(const DbSet &set) : set_(set) {}
    ~BuildFiles()
    {
        for (size_t i = 0; i < paths_.size(); ++i) {
            if (!placed_[i]) {
                unlink(paths_[i].c_str());
            }
        }
    }
    BuildFiles(const BuildFiles &) = delete;
    BuildFiles &operator=(const BuildFiles &) = delete;

    bool Make()
    {
        for (size_t i = 0; i < set_.count; ++i) {
            std::string path;
            int fd = kest::core::MakeSharedScratch(
                std::string(set_.tempBase) + set_.files[i].suffix + ".", &path, set_.files[i].mode);
            if (fd < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d [%s%s] cannot be made, errno=%m", set_.tempBase,
                         set_.files[i].suffix);
                return false;
            }
            close(fd);
            paths_.push_back(path);
            placed_.push_back(false);
        }
        return true;
    }

    const std::vector<std::string> &Paths() const { return paths_; }

    // Each file at its live name in the set's order: what stood there is
    // put aside, never left there nor the name left free.
    int MakeLive()
    {
        for (size_t n = 0; n < set_.count; ++n) {
            const size_t i = set_.renameOrder[n];
            std::string to = FilePath(set_.liveBase, set_.files[i]);
            if (!kest::core::InstallShared(paths_[i], to)) {
                int errnum = errno;
                QLIB_LOG(LOG_ERR, "%s:%d rename(%s, %s) = (%d)/%m", paths_[i].c_str(), to.c_str(),
                         errnum);
                QLIB_ERR_SET(RenameFailureCode(errnum));
                return -1;
            }
            // What was there now has the temporary's name: ours is gone,
            // anyone else's stays for them.
            placed_[i] = true;
        }
        return 0;
    }

private:
    const DbSet &set_;
    std::vector<std::string> paths_;
    std::vector<bool> placed_;
};

}  // namespace

QLIBBDB *OpenLiveDb(const std::string &path, const DbFile &file, bool readOnly, bool *pTrusted)
{
    *pTrusted = false;
    kest::base::UniqueFd judged(kest::core::OpenSharedRead(path.c_str()));
    if (!judged.Valid() && errno == EACCES) {
        // Root's file that this caller may not read: not missing, only
        // not this caller's to use.
        *pTrusted = true;
        QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    if (!judged.Valid() || fstat(judged.Get(), &st) != 0 || st.st_nlink != 1) {
        return nullptr;
    }
    *pTrusted = true;
    QLIBBDB *db = readOnly
                      ? QLIBIBdbOpenCached(path.c_str(), O_RDONLY, file.dup, file.mode, kCacheBytes)
                      : OpenExisting(path, file);
    // Held open meanwhile, the judged file is the only one that can show
    // this inode: only its owner or root can change what the name holds.
    struct stat opened;
    int fd = db != nullptr ? db->pDb->fd(db->pDb) : -1;
    if (db != nullptr && (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev ||
                          opened.st_ino != st.st_ino)) {
        QLIBCBdbClose(db);
        *pTrusted = false;
        return nullptr;
    }
    return db;
}

void CloseSet(const DbSet &set, void *handle)
{
    if (handle == nullptr) {
        return;
    }
    if (set.closing != nullptr) {
        set.closing(handle);
    }
    for (size_t i = 0; i < set.count; ++i) {
        QLIBBDB **slot = set.slot(handle, i);
        if (*slot != nullptr) {
            QLIBCBdbClose(*slot);
            *slot = nullptr;
        }
    }
    set.free(handle);
}

bool SetComplete(const DbSet &set, void *handle)
{
    for (size_t i = 0; i < set.count; ++i) {
        if (*set.slot(handle, i) == nullptr) {
            return false;
        }
    }
    return true;
}

int OpenSet(const DbSet &set, void **pHandle, const char *base)
{
    bool live = strcmp(base, set.liveBase) == 0;
    return OpenPaths(set, pHandle, PathsOf(set, base), live ? Files::kLive : Files::kOpened);
}

int OpenSetFile(const DbSet &set, void **pHandle, const char *base)
{
    bool live = strcmp(base, set.liveBase) == 0;
    return OpenPathsBuilt(set, pHandle, PathsOf(set, base), live ? Files::kLive : Files::kOpened);
}

int RebuildSet(const DbSet &set)
{
    BuildFiles files(set);
    void *handle = nullptr;
    if (!files.Make() || OpenPathsBuilt(set, &handle, files.Paths(), Files::kFresh) < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // Whatever of it is live is another file than a reader kept: the set's
    // change is told begun before the first rename, and done after the last.
    auto makeLive = [&set, &files] {
        const std::string first = FilePath(set.liveBase, set.files[set.renameOrder[0]]);
        kest::core::ChangeGeneration mark;
        const bool told = set.lockBit != 0 &&
                          kest::core::ChangeGenerationBegin(set.lockBit, first.c_str(), &mark);
        if (!told && set.liveOpening != nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] is not replaced: its change cannot be told",
                     first.c_str());
            QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
            return -1;
        }
        int placed = files.MakeLive();
        if (told) {
            kest::core::ChangeGenerationEnd(set.lockBit, first.c_str(), mark);
        }
        return placed;
    };
    int rc;
    if (set.raiseEuidForRename) {
        RootEuid root;
        rc = makeLive();
    } else {
        rc = makeLive();
    }
    CloseSet(set, handle);
    return rc;
}

void *OpenDefaultSet(const DbSet &set)
{
    void *handle = nullptr;
    int result = OpenSet(set, &handle, set.liveBase);
    if (result < 0) {
        return nullptr;
    }
    if (result == 0) {
        CheckAndRebuildSet(set, &handle);
        return handle;
    }
    CloseSet(set, handle);
    handle = nullptr;
    RebuildSet(set);
    result = OpenSet(set, &handle, set.liveBase);
    if (result < 0) {
        return nullptr;
    }
    if (result == 1) {
        QLIBCLog(LOG_ERR, set.notReadyLog, QLIB_SOURCE_FILE, __LINE__);
        CloseSet(set, handle);
        return nullptr;
    }
    if (set.checkAfterRebuild) {
        CheckAndRebuildSet(set, &handle);
    }
    return handle;
}

}  // namespace kest::shares
