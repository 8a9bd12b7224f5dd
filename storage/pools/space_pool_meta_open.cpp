// Opening a pool's reserved metadata area and choosing the operations of its version.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kest_space_pool.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"

namespace {

// One slot of the area: a key field followed directly by a value field, both of fixed size. The
// extra byte in each buffer holds the terminator, which a full field lacks on disk.
struct Record {
    off_t at = 0;  // where its key starts
    char key[KEST_POOL_META_FIELD_SIZE + 1] = {};
    char value[KEST_POOL_META_FIELD_SIZE + 1] = {};

    // Deletion overwrites only the key, so the value of a free slot is left over and means
    // nothing.
    bool Free() const { return strcmp(key, KEST_POOL_META_DELETED) == 0; }
};

bool ReadField(const KEST_POOL_META *meta, char *field)
{
    if (KESTSpaceBlockStrRead(meta->fd, field, KEST_POOL_META_FIELD_SIZE) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read meta from %s ", meta->szPath);
        return false;
    }
    field[KEST_POOL_META_FIELD_SIZE] = '\0';
    return true;
}

// Reads the records from the descriptor's position until `count` live ones
// are in, handing each (free ones too) to `visit`, which returns true to
// stop there. 1 stopped, 0 every live record seen, -1 a short read.
template <typename Visit>
int Walk(const KEST_POOL_META *meta, Record *record, Visit visit)
{
    // The header counts live records only. With a count of 2 and the slots A, free, B, three slots
    // are read before `live` reaches 2. Free slots behind the last live record are not visited.
    uint32_t live = 0;
    while (live < meta->header.count) {
        // The position is noted before reading, so that a change can seek back to this slot. Walks
        // must start at a record boundary; opening the area or storing the header leaves the
        // descriptor at the first one.
        record->at = lseek(meta->fd, 0, SEEK_CUR);
        if (record->at < 0 || !ReadField(meta, record->key) || !ReadField(meta, record->value)) {
            return -1;
        }
        if (!record->Free()) {
            ++live;
        }
        if (visit(*record)) {
            return 1;
        }
    }
    return 0;
}

// Writes a whole field, padded with zeros. Text is cut at one byte less than the field size, so a
// stored field always ends in a zero.
bool WriteField(int fd, const char *text)
{
    char field[KEST_POOL_META_FIELD_SIZE] = {};
    strncpy(field, text, sizeof field - 1);
    return KESTSpaceBlockStrWrite(fd, field, KEST_POOL_META_FIELD_SIZE) == 0;
}

bool SeekTo(int fd, off_t at)
{
    return lseek(fd, at, SEEK_SET) == at;
}

// Rewrites the header after the count changed.
bool StoreHeader(KEST_POOL_META *meta)
{
    if (!SeekTo(meta->fd, 0) || KESTSpacePoolMetaHeaderSet(meta) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to set meta header");
        return false;
    }
    return true;
}

// Stores a new pair in the first free slot met, or else behind the last live record. Returns 0 on
// success, unlike ReplaceValue and Delete, where 0 means an absent key.
int Add(KEST_POOL_META *meta, const char *key, const char *value)
{
    if (meta == nullptr || key == nullptr || value == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    Record record;
    off_t freeSlot = -1;
    bool taken = false;
    // The walk goes on after a free slot is found, since the same key may still be live further
    // along.
    int walked = Walk(meta, &record, [&](const Record &r) {
        if (r.Free()) {
            if (freeSlot < 0) {
                freeSlot = r.at;
            }
            return false;
        }
        taken = strcmp(r.key, key) == 0;
        return taken;
    });
    if (walked < 0) {
        return -1;
    }
    if (taken) {
        QLIB_ERR_SET(QLIB_ERR_POOL_META_CONFLICT);
        return -1;
    }
    // A full walk ends right behind the last live record. If C was deleted from A, B, C, the walk
    // stops after B and the new record overwrites C's old slot.
    off_t at = freeSlot >= 0 ? freeSlot : lseek(meta->fd, 0, SEEK_CUR);
    if (at < 0 || !SeekTo(meta->fd, at)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to lseek meta (%s,%s)", key, value);
        return -1;
    }
    if (!WriteField(meta->fd, key) || !WriteField(meta->fd, value)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write meta (%s,%s)", key, value);
        return -1;
    }
    // Raised only after both fields are written, so an appended record that fails halfway is not
    // counted in the stored header.
    ++meta->header.count;
    return StoreHeader(meta) ? 0 : -1;
}

// The live record whose key (or value) is `text`: 1 found, 0 absent, -1.
int FindLive(KEST_POOL_META *meta, const char *text, bool byKey, Record *record)
{
    return Walk(meta, record, [&](const Record &r) {
        return !r.Free() && strcmp(byKey ? r.key : r.value, text) == 0;
    });
}

// Shared body of both lookups: searches by key or by value and copies out the opposite field, cut
// to outSize. An absent entry returns 0 and leaves `out` alone.
int Get(KEST_POOL_META *meta, const char *text, char *out, int outSize, bool byKey)
{
    if (meta == nullptr || text == nullptr || out == nullptr || outSize < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        if (byKey) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        }
        return -1;
    }
    Record record;
    int found = FindLive(meta, text, byKey, &record);
    if (found == 1) {
        snprintf(out, static_cast<size_t>(outSize), "%s", byKey ? record.value : record.key);
    }
    return found;
}

int GetValueByKey(KEST_POOL_META *meta, const char *key, char *out, int outSize)
{
    return Get(meta, key, out, outSize, true);
}

int GetKeyByValue(KEST_POOL_META *meta, const char *value, char *out, int outSize)
{
    return Get(meta, value, out, outSize, false);
}

// The live record of the key a change is for: 1 found, 0 absent, -1.
int RecordToChange(KEST_POOL_META *meta, const char *key, bool argumentsSet, Record *record)
{
    // `argumentsSet` carries the caller's check of its other arguments, so that all bad input is
    // reported in one place.
    if (meta == nullptr || key == nullptr || !argumentsSet) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return FindLive(meta, key, true, record);
}

// Overwrites the value of a live key in place. The number of records does not change, so the
// header isn't rewritten.
int ReplaceValue(KEST_POOL_META *meta, const char *key, const char *value)
{
    Record record;
    int found = RecordToChange(meta, key, value != nullptr, &record);
    if (found != 1) {
        return found;
    }
    // The value field starts one field size after the key.
    if (!SeekTo(meta->fd, record.at + KEST_POOL_META_FIELD_SIZE)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to lseek meta (%s,%s)", key, value);
        return -1;
    }
    if (!WriteField(meta->fd, value)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write meta (%s,%s)", key, value);
        return -1;
    }
    return 1;
}

// Frees a slot by writing the marker over its key; no records are moved. Deleting B from A, B, C
// leaves A, free, C with a count of 2; a walk still reaches C, and the next Add reuses B's slot.
int Delete(KEST_POOL_META *meta, const char *key)
{
    Record record;
    int found = RecordToChange(meta, key, true, &record);
    if (found != 1) {
        return found;
    }
    if (!SeekTo(meta->fd, record.at)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to lseek meta (key: %s)", key);
        return -1;
    }
    if (!WriteField(meta->fd, KEST_POOL_META_DELETED)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to delete meta (%s)", key);
        return -1;
    }
    --meta->header.count;
    return StoreHeader(meta) ? 1 : -1;
}

// Puts each live pair into the hash and skips free slots.
int EnumToHash(KEST_POOL_META *meta, PQLIBSZHASH *ppHash)
{
    if (meta == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Record record;
    bool stored = true;
    int walked = Walk(meta, &record, [&](const Record &r) {
        // A failed store makes the visit return true, which ends the walk early with 1 and so
        // gives -1 below.
        stored = r.Free() || QLIBCSzHashSetValue(ppHash, r.key, r.value) >= 0;
        return !stored;
    });
    return walked == 0 && stored ? 0 : -1;
}

// Filled by position, so the order must follow the members of KEST_POOL_META_OPS.
const KEST_POOL_META_OPS kVersion1 = {Add,          GetValueByKey, GetKeyByValue,
                                      ReplaceValue, Delete,        EnumToHash};

}  // namespace

// Opens the metadata volume of a pool, checks its header and hands out the matching operations. On
// success the caller must close pMeta. On failure pOps is left unwritten and no descriptor stays
// open.
int KESTSpacePoolMetaOpen(const char *szPoolPath, int flags, KEST_POOL_META *pMeta,
                          KEST_POOL_META_OPS *pOps)
{
    if (szPoolPath == nullptr || pMeta == nullptr || pOps == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Set before anything can fail, so that a later close finds no stray descriptor.
    pMeta->fd = -1;
    // snprintf returns the length the full path needs, even when it was cut, which is what the
    // check below relies on.
    int length = snprintf(pMeta->szPath, SPACE_PATH_SIZE, "%s",
                          kest::base::PathJoin(szPoolPath, KEST_POOL_META_LV_NAME).c_str());
    // A cut path would name another device.
    if (length >= SPACE_PATH_SIZE) {
        errno = ENAMETOOLONG;
    } else {
        // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
        pMeta->fd = open(pMeta->szPath, flags | O_CLOEXEC);
    }
    if (pMeta->fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open path: %s, errno=%m", pMeta->szPath);
        return -1;
    }
    memset(&pMeta->header, 0, sizeof pMeta->header);
    bool failed = true;
    // The magic is compared before the version, as the version means nothing in an area that holds
    // other data.
    if (KESTSpacePoolMetaHeaderRead(pMeta->fd, &pMeta->header) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to ReadHeader of pool meta operators");
    } else if (strcmp(pMeta->header.szMagic, KEST_POOL_META_MAGIC) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d bad magic number: %s", pMeta->header.szMagic);
    } else if (pMeta->header.version != KEST_POOL_META_VERSION) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to init pool meta operators, version: %u",
                 pMeta->header.version);
    } else {
        failed = false;
    }
    if (failed) {
        KESTSpacePoolMetaClose(pMeta);
        return -1;
    }
    *pOps = kVersion1;
    return 0;
}
