#include "share_path_index.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "share_db_view.h"

namespace kest::shares {

namespace {

struct PathIndex {
    std::mutex lock;
    bool valid = false;
    core::ChangeGeneration generation;
    // Each path to the keys that have it, in key order (the database's:
    // bytes, then length); and each key to its path.
    std::unordered_map<std::string, std::vector<std::string>> keys;
    std::unordered_map<std::string, std::string> paths;

    void Clear()
    {
        valid = false;
        keys.clear();
        paths.clear();
    }

    void Add(const std::string &path, const std::string &key)
    {
        std::vector<std::string> &same = keys[path];
        same.insert(std::lower_bound(same.begin(), same.end(), key), key);
        paths[key] = path;
    }

    void Remove(const std::string &key)
    {
        auto path = paths.find(key);
        if (path == paths.end()) {
            return;
        }
        auto same = keys.find(path->second);
        if (same != keys.end()) {
            same->second.erase(std::remove(same->second.begin(), same->second.end(), key),
                               same->second.end());
            if (same->second.empty()) {
                keys.erase(same);
            }
        }
        paths.erase(path);
    }
};

PathIndex &Index()
{
    static PathIndex index;
    return index;
}

// Every share's path and key (as stored, with its NUL), read through a
// current handle; false when some record cannot be read.
bool ReadPaths(KEST_SHARE_DB *db, PathIndex &index)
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
        index.Add(share->szPath, std::string(static_cast<const char *>(key), cbKey));
    }
    QLIBCBdbFree(key);
    QLIBCBdbFree(value);
    KESTShareFree(share);
    return ok;
}

// The shares of the keys read again: each as it is stored now, or gone.
bool ReadAgain(KEST_SHARE_DB *db, const std::vector<std::string> &changed, PathIndex &index)
{
    void *value = nullptr;
    size_t cbValue = 0;
    KESTSHARE *share = nullptr;
    bool ok = true;
    for (const std::string &name : changed) {
        const std::string key = name + std::string(1, '\0');
        index.Remove(key);
        if (QLIBCBdbGet(db->pDb, key.data(), key.size(), &value, &cbValue) != 0) {
            ok = QLIBCErrGet() == QLIB_ERR_NOT_FOUND;
        } else if (KESTShareDBUnPack(value, cbValue, &share) != 0) {
            ok = false;
        } else {
            index.Add(share->szPath, key);
        }
        if (!ok) {
            break;
        }
    }
    QLIBCBdbFree(value);
    KESTShareFree(share);
    return ok;
}

// The index for the handle's generation: as it was, brought up to it by the
// shares noted since, or read anew.
bool Catch(KEST_SHARE_DB *db, PathIndex &index)
{
    const core::ChangeGeneration &now = ShareViewGeneration(db);
    if (index.valid && index.generation == now) {
        return true;
    }
    std::vector<std::string> changed;
    const core::ChangeGeneration &was = index.generation;
    if (index.valid && was.epoch == now.epoch && was.file.dev == now.file.dev &&
        was.file.ino == now.file.ino && was.count < now.count &&
        ShareViewChangesSince(db, was.count, now.count, changed) && ReadAgain(db, changed, index)) {
        index.generation = now;
        return true;
    }
    index.Clear();
    if (!ReadPaths(db, index)) {
        index.Clear();
        return false;
    }
    index.generation = now;
    index.valid = true;
    return true;
}

}  // namespace

int SharePathIndexFind(KEST_SHARE_DB *db, const char *path, std::string &key)
{
    if (!ShareViewRefresh(db)) {
        return -1;
    }
    PathIndex &index = Index();
    std::lock_guard<std::mutex> hold(index.lock);
    if (!Catch(db, index)) {
        QLIB_ERR_SET(QLIB_ERR_DB_GET);
        return -1;
    }
    // The path itself and each leading part of it that ends before a "/".
    bool found = false;
    std::string candidate;
    for (size_t end = 0;; ++end) {
        if (path[end] == '/' || path[end] == '\0') {
            candidate.assign(path, end);
            auto hit = index.keys.find(candidate);
            if (hit != index.keys.end() && !hit->second.empty() &&
                (!found || hit->second.front().compare(key) < 0)) {
                key = hit->second.front();
                found = true;
            }
        }
        if (path[end] == '\0') {
            break;
        }
    }
    return found ? 1 : 0;
}

}  // namespace kest::shares
