// What a handle of the live share database shows: opened again when another
// handle or process changed the file or the change cannot be told, its own
// changes told begun before they can reach the file and done once they are.

#include "share_db_view.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "file_stamp.h"
#include "little_endian.h"
#include "qlib_bdb_changes.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_db_access.h"

namespace kest::shares {

namespace {

// The shares each recent change touched, under one reserved record: entries
// of the epoch, the count the change was begun at (odd), the number of keys
// (kOverflow: not all known) and each key with its length, all
// little-endian.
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
    // The handle whose change is under way, if any, and its process: a
    // child forked meanwhile has a copy of it whose pages are not its own
    // to write.
    KEST_SHARE_DB *writer = nullptr;
    pid_t writerProcess = 0;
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

KEST_SHARE_DB *Writer()
{
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    return views.writerProcess == getpid() ? views.writer : nullptr;
}

void SetWriter(KEST_SHARE_DB *db)
{
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    views.writer = db;
    views.writerProcess = getpid();
}

void ClearWriter(const KEST_SHARE_DB *db)
{
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    if (views.writer == db) {
        views.writer = nullptr;
    }
}

unsigned long ChangesOf(const KEST_SHARE_DB *db)
{
    return QLIBIBdbChanges(db->pDb);
}

// The generation as it is now, read before the file is: none (epoch 0)
// when it cannot be had.
core::ChangeGeneration GenerationNow()
{
    core::ChangeGeneration now;
    if (!core::ChangeGenerationGet(KEST_SHARE_LOCK_BIT, &now)) {
        now = core::ChangeGeneration();
    }
    return now;
}

// The stamp of the handle's file, while the live name still names that
// file: false when it names another. A file renamed over the name within the
// tick of the last change leaves the handle's own file with the very stamp
// that change told, so its status alone cannot show it.
bool HandleStamp(KEST_SHARE_DB *db, core::FileStamp &stamp)
{
    int fd = db->pDb != nullptr ? db->pDb->pDb->fd(db->pDb->pDb) : -1;
    struct stat st;
    struct stat named;
    if (fd < 0 || fstat(fd, &st) != 0 || lstat(KEST_SHARE_DB_PATH, &named) != 0 ||
        named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        return false;
    }
    stamp = core::StampOf(st);
    return true;
}

// The handle, without changes of its own, opened again on the live file as
// it is now, its view read before. False when the file cannot be opened: the
// handle is left as it was.
bool Reopen(KEST_SHARE_DB *db, ShareView &view)
{
    core::ErrKeeper keep;
    ShareView fresh;
    fresh.generation = GenerationNow();
    bool trusted = false;
    QLIBBDB *reopened = OpenLiveDb(KEST_SHARE_DB_PATH, ShareDbSet().files[0], false, &trusted);
    if (reopened == nullptr) {
        return false;
    }
    reopened->iCursorType = db->pDb->iCursorType;
    QLIBCBdbClose(db->pDb);
    db->pDb = reopened;
    fresh.changes = ChangesOf(db);
    view = fresh;
    return true;
}

// Whether the notes of the changes since `from` can be trusted to list all
// that changed: the file is what that generation told, and that one is
// settled (no change died unfinished on the way).
bool Vouched(KEST_SHARE_DB *db, const core::ChangeGeneration &from,
             const core::ChangeGeneration &mark)
{
    core::FileStamp stamp;
    return from.Settled() && from.epoch == mark.epoch && HandleStamp(db, stamp) &&
           stamp == from.file;
}

}  // namespace

bool ShareViewOpening(void *handle)
{
    ShareView view;
    view.generation = GenerationNow();
    Views &views = AllViews();
    std::lock_guard<std::mutex> hold(views.lock);
    try {
        views.byHandle[Db(handle)] = view;
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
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
        if (views.writer == handle) {
            views.writer = nullptr;
        }
    }
    free(handle);
}

bool ShareViewCurrent(KEST_SHARE_DB *db)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || view->writing || !view->generation.Settled() || db->pDb == nullptr ||
        ChangesOf(db) != view->changes) {
        return false;
    }
    core::ChangeGeneration now;
    core::FileStamp stamp;
    return core::ChangeGenerationGet(KEST_SHARE_LOCK_BIT, &now) && now == view->generation &&
           HandleStamp(db, stamp) && stamp == now.file;
}

bool ShareViewRefresh(KEST_SHARE_DB *db, bool *reopened)
{
    if (reopened != nullptr) {
        *reopened = false;
    }
    if (ShareViewCurrent(db)) {
        return true;
    }
    ShareView *view = ViewOf(db);
    if (view == nullptr || db->pDb == nullptr || view->writing || ChangesOf(db) != view->changes) {
        return false;  // its own pages answer
    }
    // Whatever the generation says, even nothing: the file read as it is.
    if (!Reopen(db, *view)) {
        return false;
    }
    if (reopened != nullptr) {
        *reopened = true;
    }
    return ShareViewCurrent(db);
}

const core::ChangeGeneration &ShareViewGeneration(const KEST_SHARE_DB *db)
{
    return ViewOf(db)->generation;
}

int ShareViewBeginChange(KEST_SHARE_DB *db)
{
    ShareView *view = ViewOf(db);
    if (view == nullptr || db->pDb == nullptr) {
        return 0;
    }
    KEST_SHARE_DB *other = Writer();
    if (other != nullptr && other != db && ShareViewPublish(other) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d the change of another handle cannot be written first: the share "
                 "database is not changed, kesterr=0x%04X",
                 QLIBCErrGet());
        return -1;
    }
    if (view->writing) {
        // Its own change goes on only while no other began since and the
        // name still names the file it is written into.
        core::ChangeGeneration now;
        core::FileStamp stamp;
        if (!HandleStamp(db, stamp)) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d the share database was replaced beneath the handle's own change: "
                     "it is not written");
            QLIB_ERR_SET(QLIB_ERR_DB_PUT);
            return -1;
        }
        if (core::ChangeGenerationGet(KEST_SHARE_LOCK_BIT, &now) && now.epoch == view->mark.epoch &&
            now.count == view->mark.count) {
            return 0;
        }
        QLIB_LOG(LOG_ERR,
                 "%s:%d the share database changed beneath the handle's own change: "
                 "it is not written");
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    if (ChangesOf(db) != view->changes) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d the handle holds changes never told: the share database is not "
                 "written");
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    core::ChangeGeneration mark;
    core::ChangeGeneration before;
    if (!core::ChangeGenerationBegin(KEST_SHARE_LOCK_BIT, KEST_SHARE_DB_PATH, &mark, &before)) {
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    // Its pages stand when they are the file as the last change done left
    // it; else the change starts on the file as it is now.
    core::FileStamp stamp;
    const bool current = view->generation.Settled() && view->generation == before &&
                         HandleStamp(db, stamp) && stamp == before.file;
    if (!current && !Reopen(db, *view)) {
        QLIB_LOG(LOG_ERR, "%s:%d the share database cannot be opened again: it is not written");
        core::ChangeGenerationEnd(KEST_SHARE_LOCK_BIT, KEST_SHARE_DB_PATH, mark);
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    view->writing = true;
    view->mark = mark;
    view->begunAt = ChangesOf(db);
    view->vouched = Vouched(db, before, mark);
    SetWriter(db);
    return 0;
}

void ShareViewNoteChange(KEST_SHARE_DB *db, const std::string &key)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || !view->writing || db->pDb == nullptr) {
        return;
    }
    const uint64_t count = view->mark.count;
    std::vector<Noted> noted;
    for (Noted &entry : LoadNoted(db->pDb)) {
        if (entry.epoch == view->mark.epoch && entry.count + 2 * kNotedGenerations > count) {
            noted.push_back(std::move(entry));
        }
    }
    if (noted.empty() || noted.back().count != count) {
        Noted entry;
        entry.epoch = view->mark.epoch;
        entry.count = count;
        noted.push_back(entry);
    }
    Noted &entry = noted.back();
    bool known = false;
    for (const std::string &k : entry.keys) {
        known = known || k == key;
    }
    if (!view->vouched) {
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
    if (view == nullptr || db->pDb == nullptr) {
        return 0;
    }
    if (ChangesOf(db) != view->changes) {
        DB *file = db->pDb->pDb;
        if (file->sync(file, 0) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d sync of the share database failed, errno=%m");
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return -1;
        }
        // A writer outside the library that changes the file later gives it
        // another modification time than this one.
        if (view->writing) {
            core::ErrKeeper keep;
            core::StampAsWrittenHere(file->fd(file));
        }
        view->changes = ChangesOf(db);
    }
    if (!view->writing) {
        return 0;
    }
    core::FileStamp written;
    if (!HandleStamp(db, written) && view->begunAt != ChangesOf(db)) {
        // What it wrote went into a file no name gives any more: the change is
        // lost, and said so. The generation is told done on what the name
        // holds, which readers judge by its own stamp.
        QLIB_LOG(LOG_ERR,
                 "%s:%d the share database was replaced during the handle's change: the "
                 "change is not in it");
        core::ChangeGenerationEnd(KEST_SHARE_LOCK_BIT, KEST_SHARE_DB_PATH, view->mark);
        view->writing = false;
        view->generation = core::ChangeGeneration();
        ClearWriter(db);
        QLIB_ERR_SET(QLIB_ERR_DB_PUT);
        return -1;
    }
    core::ChangeGeneration told;
    if (!core::ChangeGenerationEnd(KEST_SHARE_LOCK_BIT, KEST_SHARE_DB_PATH, view->mark, &told)) {
        // Left begun: readers read the file; the next publish tells it.
        return 0;
    }
    view->writing = false;
    ClearWriter(db);
    // Its pages are the file's when this change was the last one and the
    // file is still the live one.
    core::FileStamp stamp;
    view->generation = told.Settled() && HandleStamp(db, stamp) && stamp == told.file
                           ? told
                           : core::ChangeGeneration();
    return 0;
}

bool ShareViewChangesSince(KEST_SHARE_DB *db, uint64_t from, uint64_t to,
                           std::vector<std::string> &keys)
{
    const ShareView *view = ViewOf(db);
    if (view == nullptr || to < from || (to - from) / 2 > kNotedGenerations) {
        return false;
    }
    std::vector<Noted> noted = LoadNoted(db->pDb);
    // Each change done between them was begun at an odd count.
    for (uint64_t count = from + 1; count < to; count += 2) {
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
