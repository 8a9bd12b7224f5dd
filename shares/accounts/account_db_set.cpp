// The database sets of users and groups: opened, built fresh under a temporary
// base in /tmp, made live by renames and rebuilt when stale or untrusted.

#include "account_db_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "account_euid.h"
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

// A live file lies in /tmp: it is taken only as root's own, anything else
// counts as missing, to be built from its sources (which puts it aside).
bool LiveFileTrusted(const std::string &path)
{
    return kest::base::UniqueFd(kest::core::OpenSharedRead(path.c_str())).Valid();
}

// A new file of a set being built: never an old one or one behind a link.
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

void RemoveFiles(const DbSet &set, const char *base)
{
    for (size_t i = 0; i < set.count; ++i) {
        unlink(FilePath(base, set.files[i]).c_str());
    }
}

int RenameFailureCode(int errnum)
{
    return errnum == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_RENAME_FAILED;
}

int MakeLive(const DbSet &set, const char *temp)
{
    for (size_t n = 0; n < set.count; ++n) {
        const DbFile &file = set.files[set.renameOrder[n]];
        std::string from = FilePath(temp, file);
        std::string to = FilePath(set.liveBase, file);
        if (rename(from.c_str(), to.c_str()) != 0) {
            int errnum = errno;
            QLIB_LOG(LOG_ERR, "%s:%d rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), errnum);
            QLIB_ERR_SET(RenameFailureCode(errnum));
            return -1;
        }
    }
    return 0;
}

}  // namespace

void CloseSet(const DbSet &set, void *handle)
{
    if (handle == nullptr) {
        return;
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
    void *handle = set.alloc();
    if (handle == nullptr) {
        return -1;
    }
    bool live = strcmp(base, set.liveBase) == 0;
    int result = 0;
    for (size_t i = 0; i < set.count; ++i) {
        const DbFile &file = set.files[i];
        std::string path = FilePath(base, file);
        QLIBBDB **slot = set.slot(handle, i);
        if (live && !LiveFileTrusted(path)) {
            result = 1;
            continue;
        }
        *slot = OpenExisting(path, file);
        if (*slot != nullptr) {
            continue;
        }
        if (live) {
            // A file this caller may not read is no missing file: it is
            // served without it, as an account without that data.
            if (QLIBCErrGet() != QLIB_ERR_ACCESS_DENIED) {
                result = 1;
            }
            continue;
        }
        *slot = CreateFresh(path, file);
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

int OpenSetFile(const DbSet &set, void **pHandle, const char *base)
{
    void *handle = nullptr;
    int result = OpenSet(set, &handle, base);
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
            std::string path = FilePath(base, set.files[i]);
            *slot = closed == 0 ? OpenExisting(path, set.files[i]) : nullptr;
            if (*slot == nullptr) {
                QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbOpen [%s] failed. kesterr=0x%04X", path.c_str(),
                         QLIBCErrGet());
                CloseSet(set, handle);
                return -1;
            }
        }
    }
    CloseSet(set, *pHandle);
    *pHandle = handle;
    return result;
}

int RebuildSet(const DbSet &set)
{
    std::string temp = std::string(set.tempBase) + "." + std::to_string(getpid());
    // Whatever an earlier process of this id left goes first.
    RemoveFiles(set, temp.c_str());
    void *handle = nullptr;
    if (OpenSetFile(set, &handle, temp.c_str()) < 0) {
        RemoveFiles(set, temp.c_str());
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int rc;
    if (set.raiseEuidForRename) {
        RootEuid root;
        rc = MakeLive(set, temp.c_str());
    } else {
        rc = MakeLive(set, temp.c_str());
    }
    CloseSet(set, handle);
    if (rc != 0) {
        RemoveFiles(set, temp.c_str());
    }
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
