#include "share_path_index.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

#include "qlib_err.h"
#include "qlib_bdb.h"
#include "qlib_lock.h"

namespace kest::shares {

// A file changed within this many seconds of its reading may change again
// with the same times (file times are only as fine as the clock's tick, on
// some file systems a second), so what was read from it is not kept.
int sharePathSettledSeconds = 2;

namespace {

struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    struct timespec ctime = {};

    bool operator==(const FileState &other) const
    {
        return dev == other.dev && ino == other.ino && size == other.size &&
               mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec &&
               ctime.tv_sec == other.ctime.tv_sec && ctime.tv_nsec == other.ctime.tv_nsec;
    }
};

struct PathIndex {
    std::mutex lock;
    bool valid = false;
    FileState file;
    // Kept for the file's times (0), or only for as long as this process
    // holds the share lock exclusively (that hold's number): meanwhile no
    // other process changes the database, whatever its times say.
    unsigned long hold = 0;
    // Each path to the first key in key order that has it.
    std::unordered_map<std::string, std::string> keys;
};

PathIndex &Index()
{
    static PathIndex index;
    return index;
}

bool StateOf(KEST_SHARE_DB *db, FileState &state)
{
    DB *file = db->pDb != nullptr ? db->pDb->pDb : nullptr;
    int fd = file != nullptr ? file->fd(file) : -1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return false;
    }
    state.dev = st.st_dev;
    state.ino = st.st_ino;
    state.size = st.st_size;
    state.mtime = st.st_mtim;
    state.ctime = st.st_ctim;
    return true;
}

// Every share's path and key (as stored, with its NUL), read through the
// handle; false when some record cannot be read.
bool ReadPaths(KEST_SHARE_DB *db, std::unordered_map<std::string, std::string> &keys)
{
    if (QLIBCBdbCursorSetType(db->pDb, QLIB_BDB_CURSOR_FIRST) != 0) {
        return false;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    KESTSHARE *share = nullptr;
    bool ok = true;
    for (;;) {
        if (QLIBCBdbCursorGet(db->pDb, 1, &key, &cbKey, &value, &cbValue) != 0) {
            ok = QLIBCErrGet() == QLIB_ERR_DB_END;
            break;
        }
        if (QLIBCBdbCursorSetType(db->pDb, QLIB_BDB_CURSOR_NEXT) != 0 ||
            KESTShareDBUnPack(value, cbValue, &share) != 0) {
            ok = false;
            break;
        }
        keys.emplace(share->szPath, std::string(static_cast<const char *>(key), cbKey));
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    KESTShareFree(share);
    return ok;
}

// The keys' order, as the database sorts them: bytes, then length.
bool KeyBefore(const std::string &a, const std::string &b)
{
    return a.compare(b) < 0;
}

}  // namespace

int SharePathIndexFind(KEST_SHARE_DB *db, const char *path, std::string &key)
{
    PathIndex &index = Index();
    std::lock_guard<std::mutex> hold(index.lock);
    FileState now;
    if (!StateOf(db, now)) {
        QLIB_ERR_SET(QLIB_ERR_DB_GET);
        return -1;
    }
    const unsigned long exclusive = QLIBIFileLockExclusiveHold(KEST_SHARE_LOCK_BIT);
    if (!index.valid || !(index.file == now) || (index.hold != 0 && index.hold != exclusive)) {
        index.valid = false;
        index.keys.clear();
        if (!ReadPaths(db, index.keys)) {
            index.keys.clear();
            return -1;
        }
        index.file = now;
        time_t newest = now.mtime.tv_sec > now.ctime.tv_sec ? now.mtime.tv_sec : now.ctime.tv_sec;
        const bool settled = time(nullptr) - newest > sharePathSettledSeconds;
        index.valid = settled || exclusive != 0;
        index.hold = settled ? 0 : exclusive;
    }
    // The path itself and each leading part of it that ends before a "/".
    bool found = false;
    std::string candidate;
    for (size_t end = 0;; ++end) {
        if (path[end] == '/' || path[end] == '\0') {
            candidate.assign(path, end);
            auto hit = index.keys.find(candidate);
            if (hit != index.keys.end() && (!found || KeyBefore(hit->second, key))) {
                key = hit->second;
                found = true;
            }
        }
        if (path[end] == '\0') {
            break;
        }
    }
    if (!index.valid || !(index.file == now)) {
        index.keys.clear();
    }
    return found ? 1 : 0;
}

void SharePathIndexForget()
{
    PathIndex &index = Index();
    std::lock_guard<std::mutex> hold(index.lock);
    index.valid = false;
    index.keys.clear();
}

}  // namespace kest::shares
