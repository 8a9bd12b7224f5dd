// What a handle of the live share database shows: opened again when another
// handle or process changed the file, its own changes told once in the file.

#include "share_db_view.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <sys/stat.h>

#include "err_keeper.h"
#include "little_endian.h"
#include "qlib_bdb_changes.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_db_access.h"

namespace kest::shares {

namespace {

// The shares each recent generation changed, under one reserved record:
// entries of the epoch, the count, the number of keys (kOverflow: too many
// to note) and each key with its length, all little-endian.
constexpr char kChangesKey[] = "#KEST@CHANGES";
constexpr uint32_t kOverflow = 0xFFFFFFFFu;
constexpr uint64_t kNotedGenerations = 16;
constexpr size_t kNotedKeys = 64;

struct Noted {
    uint64_t epoch = 0;
    uint64_t count = 0;
    bool overflow = false;
    std::vector<std::string> keys;
};

// The noted generations, or none when the record is missing or not whole.
std::vector<Noted> LoadNoted(QLIBBDB *db)
{
    std::string text;
    {
        core::ErrKeeper keep;
        void *value = nullptr;
        size_t size = 0;
        if (QLIBCBdbGet(db, kChangesKey, sizeof kChangesKey, &value, &size) == 0) {
            text.assign(static_cast<const char *>(value), size);
        }
        QLIBCBdbFree(value);
    }
    std::vector<Noted> noted;
    size_t at = 0;
    while (at < text.size()) {
        Noted entry;
        uint64_t keys = 0;
        if (!kest::base::TakeLe(text, at, 8, entry.epoch) ||
            !kest::base::TakeLe(text, at, 8, entry.count) ||
            !kest::base::TakeLe(text, at, 4, keys)) {
            return {};
        }
        entry.overflow = keys == kOverflow;
        for (uint64_t k = 0; !entry.overflow && k < keys; ++k) {
            uint64_t length = 0;
            if (!kest::base::TakeLe(text, at, 4, length) || text.size() - at < length) {
                return {};
            }
            entry.keys.push_back(text.substr(at, length));
            at += length;
        }
        noted.push_back(std::move(entry));
    }
    return noted;
}

int StoreNoted(QLIBBDB *db, const std::vector<Noted> &noted)
{
    std::string text;
    for (const Noted &entry : noted) {
        kest::base::AppendLe(text, entry.epoch, 8);
        kest::base::AppendLe(text, entry.count, 8);
        kest::base::AppendLe(text, entry.overflow ? kOverflow : entry.keys.size(), 4);
        for (size_t k = 0; !entry.overflow && k < entry.keys.size(); ++k) {
            kest::base::AppendLe(text, entry.keys[k].size(), 4);
            text += entry.keys[k];
        }
    }
    return QLIBCBdbSet(db, kChangesKey, sizeof kChangesKey, text.data(), text.size());
}

KEST_SHARE_DB *Db(void *handle)
{
    return static_cast<KEST_SHARE_DB *>(handle);
}

struct Views {
    std::mutex lock;
    std::unordered_map<const KEST_SHARE_DB *, ShareView> byHandle;
};

Views &AllViews()
{
    static Views *views = new Views;  // still used by handles closed at exit
    return *views;
}

ShareView *ViewOf(const KEST_SHARE_DB *db)
{
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    auto found = views.byHandle.find(db);
    return found != views.byHandle.end() ? &found->second : nullptr;
}

unsigned long ChangesOf(const KEST_SHARE_DB *db)
{
    return QLIBIBdbChanges(db->pDb);
}

// The generation as it is now, read before the file is: none (epoch 0)
// when it cannot be had.
void ViewNow(ShareView &view)
{
    if (!core::ChangeGenerationGet(KEST_SHARE_LOCK_BIT, &view.generation)) {
        view.generation = core::ChangeGeneration();
    }
}

bool HandleStamp(KEST_SHARE_DB *db, core::FileStamp &stamp)
{
    int fd = db->pDb != nullptr ? db->pDb->pDb->fd(db->pDb->pDb) : -1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return false;
    }
    stamp = core::StampOf(st);
    return true;
}

}  // namespace

void ShareViewOpening(void *handle)
{
    ShareView view;
    ViewNow(view);
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    try {
        views.byHandle[Db(handle)] = view;
    } catch (const std::bad_alloc &) {
        // Without a view the handle answers by walking the file.
    }
}

void ShareViewClosing(void *handle)
{
    ShareViewPublish(Db(handle));
}

void ShareViewFree(void *handle)
{
    {
        Views &views = AllViews();
        std::lock_guard<std::mutex> hold(views.lock);
        views.byHandle.erase(Db(handle));
    }
    free(handle);
}

bool ShareViewCurrent(KEST_SHARE_DB *db)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || view->generation.epoch == 0 || db->pDb == nullptr ||
        ChangesOf(db) != view->changes) {
        return false;
    }
    core::ChangeGeneration now;
    core::FileStamp stamp;
    return core::ChangeGenerationGet(KEST_SHARE_LOCK_BIT, &now) && now == view->generation &&
           HandleStamp(db, stamp) && stamp == now.file;
}

bool ShareViewRefresh(KEST_SHARE_DB *db)
{
    if (ShareViewCurrent(db)) {
        return true;
    }
    ShareView *view = ViewOf(db);
    if (view == nullptr || db->pDb == nullptr || ChangesOf(db) != view->changes) {
        return false;
    }
    ShareView fresh;
    QLIBBDB *reopened = nullptr;
    {
        core::ErrKeeper keep;
        ViewNow(fresh);
        bool trusted = false;
        reopened = fresh.generation.epoch != 0
                       ? OpenLiveDb(KEST_SHARE_DB_PATH, ShareDbSet().files[0], false, &trusted)
                       : nullptr;
    }
    if (reopened == nullptr) {
        return false;  // the pages it has are still an answer
    }
    reopened->iCursorType = db->pDb->iCursorType;
    QLIBCBdbClose(db->pDb);
    db->pDb = reopened;
    *view = fresh;
    return ShareViewCurrent(db);
}

const core::ChangeGeneration &ShareViewGeneration(const KEST_SHARE_DB *db)
{
    return ViewOf(db)->generation;
}

void ShareViewBeginChange(KEST_SHARE_DB *db)
{
    ShareView *view = ViewOf(db);
    if (view != nullptr && db->pDb != nullptr && ChangesOf(db) == view->changes) {
        view->vouched = ShareViewRefresh(db);
    }
}

void ShareViewNoteChange(KEST_SHARE_DB *db, const std::string &key)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || view->generation.epoch == 0 || db->pDb == nullptr) {
        return;
    }
    // What the handle changed is all that changed only when it changed the
    // file its generation stamped; else a reader reads everything anew.
    const bool whole = view->vouched;
    const uint64_t next = view->generation.count + 1;
    std::vector<Noted> noted;
    for (Noted &entry : LoadNoted(db->pDb)) {
        if (entry.epoch == view->generation.epoch && entry.count + kNotedGenerations > next) {
            noted.push_back(std::move(entry));
        }
    }
    if (noted.empty() || noted.back().count != next) {
        Noted entry;
        entry.epoch = view->generation.epoch;
        entry.count = next;
        noted.push_back(entry);
    }
    Noted &entry = noted.back();
    bool known = false;
    for (const std::string &k : entry.keys) {
        known = known || k == key;
    }
    if (!whole) {
        entry.overflow = true;
        entry.keys.clear();
    }
    if (!entry.overflow && !known) {
        entry.keys.push_back(key);
        if (entry.keys.size() > kNotedKeys) {
            entry.overflow = true;
            entry.keys.clear();
        }
    }
    core::ErrKeeper keep;
    if (StoreNoted(db->pDb, noted) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d the changed share cannot be noted, kesterr=0x%04X", QLIBCErrGet());
    }
}

int ShareViewPublish(KEST_SHARE_DB *db)
{
    ShareView *view = ViewOf(db);
    if (view == nullptr || db->pDb == nullptr || ChangesOf(db) == view->changes) {
        return 0;
    }
    DB *file = db->pDb->pDb;
    if (file->sync(file, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sync of the share database failed, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    view->changes = ChangesOf(db);
    core::FileStamp stamp;
    struct stat live;
    if (!HandleStamp(db, stamp) || lstat(KEST_SHARE_DB_PATH, &live) != 0 ||
        live.st_dev != stamp.dev || live.st_ino != stamp.ino) {
        // A file no longer live: nobody reads it for the live one.
        view->generation = core::ChangeGeneration();
        return 0;
    }
    core::ChangeGeneration told;
    // Told with the stamp the file has then: when that is not the one this
    // handle's own writing left, someone else wrote in between, and this
    // handle's pages are not the file's.
    if (!core::ChangeGenerationBump(KEST_SHARE_LOCK_BIT, KEST_SHARE_DB_PATH, &told) ||
        told.file != stamp) {
        told = core::ChangeGeneration();
    }
    view->generation = told;
    return 0;
}

bool ShareViewChangesSince(KEST_SHARE_DB *db, uint64_t from, uint64_t to,
                           std::vector<std::string> &keys)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || to < from || to - from > kNotedGenerations) {
        return false;
    }
    std::vector<Noted> noted = LoadNoted(db->pDb);
    for (uint64_t count = from + 1; count <= to; ++count) {
        bool found = false;
        for (const Noted &entry : noted) {
            if (entry.epoch == view->generation.epoch && entry.count == count) {
                if (entry.overflow) {
                    return false;
                }
                keys.insert(keys.end(), entry.keys.begin(), entry.keys.end());
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace kest::shares
