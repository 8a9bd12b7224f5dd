// The sources of the database sets: read once per build, recorded by stamp
// and hash, checked again to the nanosecond.

#include "account_sources.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "full_io.h"
#include "little_endian.h"
#include "qlib_err.h"
#include "unique_fd.h"

namespace kest::shares {

// One reading of a source: when it began, the file's stamp and tick then,
// its bytes, or the errno that kept it from being read.
struct SourceSnapshots::Snapshot {
    std::string path;
    bool read = false;
    int error = 0;
    struct timespec began = {};
    core::FileStamp stamp;
    int64_t tick = 0;
    std::string bytes;
    uint64_t hash = 0;
    // Once recorded, what was found: each file of a set records it alike.
    bool recorded = false;
    bool settled = false;
};

namespace {

// The snapshots of the builds under way, the innermost last.
std::vector<SourceSnapshots::Snapshot *> &Building()
{
    static std::vector<SourceSnapshots::Snapshot *> building;
    return building;
}

// The sources this process read again and found proved, by path.
std::vector<std::pair<std::string, SourceRecord>> &Proved()
{
    static std::vector<std::pair<std::string, SourceRecord>> proved;
    return proved;
}

SourceSnapshots::Snapshot *BuildingOf(const char *path)
{
    std::vector<SourceSnapshots::Snapshot *> &building = Building();
    for (auto at = building.rbegin(); at != building.rend(); ++at) {
        if ((*at)->path == path) {
            return *at;
        }
    }
    return nullptr;
}

// The file's bytes as they are now, with the stamp taken before the read.
bool ReadNow(const char *path, SourceSnapshots::Snapshot &snapshot)
{
    snapshot.began = core::StampClockNow();
    base::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        snapshot.error = errno;
        return false;
    }
    snapshot.stamp = core::StampOf(st);
    snapshot.tick = core::StampTickNanos(fd.Get(), st);
    snapshot.bytes.clear();
    if (!base::ReadAll(fd.Get(), &snapshot.bytes)) {
        snapshot.error = errno;
        return false;
    }
    snapshot.hash = ContentHash(snapshot.bytes);
    snapshot.error = 0;
    return true;
}

FILE *StreamOf(const std::string &bytes)
{
    // An empty file still reads as one: fmemopen takes no empty buffer.
    static char nothing[1];
    FILE *stream = bytes.empty() ? fmemopen(nothing, 1, "r") : nullptr;
    if (stream != nullptr) {
        fgetc(stream);
        return stream;
    }
    return fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
}

bool IsProved(const char *path, const SourceRecord &record)
{
    for (const auto &[provedPath, proved] : Proved()) {
        if (provedPath == path) {
            return proved.stamp == record.stamp && proved.hash == record.hash;
        }
    }
    return false;
}

void NoteProved(const char *path, const SourceRecord &record)
{
    for (auto &[provedPath, proved] : Proved()) {
        if (provedPath == path) {
            proved = record;
            return;
        }
    }
    Proved().emplace_back(path, record);
}

// "#KEST@SYNC@STAMP", without NUL as "#KEST@SYNC@TIME"; 64 bytes, little-endian:
// magic, flags, dev, ino, size, mtime s, mtime ns, ctime ns, ctime s, hash.
constexpr char kStampKey[] = "#KEST@SYNC@STAMP";
constexpr uint32_t kStampMagic = 0x3153534Bu;  // "KSS1"
constexpr uint32_t kSettledFlag = 1;
constexpr size_t kStampSize = 64;

}  // namespace

SourceSnapshots::SourceSnapshots(std::initializer_list<const char *> paths)
{
    for (const char *path : paths) {
        auto *snapshot = new Snapshot;
        snapshot->path = path;
        taken_.push_back(snapshot);
        Building().push_back(snapshot);
    }
}

SourceSnapshots::~SourceSnapshots()
{
    std::vector<Snapshot *> &building = Building();
    for (Snapshot *snapshot : taken_) {
        for (auto at = building.begin(); at != building.end(); ++at) {
            if (*at == snapshot) {
                building.erase(at);
                break;
            }
        }
        delete snapshot;
    }
}

FILE *OpenSource(const char *path)
{
    SourceSnapshots::Snapshot *snapshot = BuildingOf(path);
    if (snapshot == nullptr) {
        return fopen(path, "re");
    }
    if (!snapshot->read) {
        snapshot->read = true;
        ReadNow(path, *snapshot);
    }
    if (snapshot->error != 0) {
        errno = snapshot->error;
        return nullptr;
    }
    return StreamOf(snapshot->bytes);
}

bool RecordSource(const char *path, SourceRecord *record)
{
    SourceSnapshots::Snapshot now;
    SourceSnapshots::Snapshot *snapshot = BuildingOf(path);
    if (snapshot == nullptr || !snapshot->read) {
        // Not read by a build: the file as it is is taken for what was built.
        snapshot = &now;
        if (!ReadNow(path, now)) {
            errno = now.error;
            return false;
        }
    } else if (snapshot->error != 0) {
        errno = snapshot->error;
        return false;
    }
    record->stamp = snapshot->stamp;
    record->hash = snapshot->hash;
    if (snapshot->recorded) {
        record->settled = snapshot->settled;
        return true;
    }
    record->settled = core::StampSettled(snapshot->stamp, snapshot->tick, snapshot->began);
    if (!record->settled && snapshot != &now) {
        // Read within a tick of its change: read again, now that the build
        // took a while. The same stamp and bytes, a tick after the change,
        // are this content's alone.
        SourceSnapshots::Snapshot again;
        record->settled = ReadNow(path, again) && again.stamp == snapshot->stamp &&
                          again.hash == snapshot->hash &&
                          core::StampSettled(again.stamp, again.tick, again.began);
    }
    snapshot->recorded = true;
    snapshot->settled = record->settled;
    return true;
}

int StoreSourceRecord(QLIBBDB *db, const SourceRecord &record)
{
    std::string value;
    kest::base::AppendLe(value, kStampMagic, 4);
    kest::base::AppendLe(value, record.settled ? kSettledFlag : 0, 4);
    kest::base::AppendLe(value, record.stamp.dev, 8);
    kest::base::AppendLe(value, record.stamp.ino, 8);
    kest::base::AppendLe(value, static_cast<uint64_t>(record.stamp.size), 8);
    kest::base::AppendLe(value, static_cast<uint64_t>(record.stamp.mtimeSec), 8);
    kest::base::AppendLe(value, static_cast<uint64_t>(record.stamp.mtimeNsec), 4);
    kest::base::AppendLe(value, static_cast<uint64_t>(record.stamp.ctimeNsec), 4);
    kest::base::AppendLe(value, static_cast<uint64_t>(record.stamp.ctimeSec), 8);
    kest::base::AppendLe(value, record.hash, 8);
    return QLIBCBdbSet(db, kStampKey, sizeof kStampKey - 1, value.data(), value.size());
}

bool LoadSourceRecord(QLIBBDB *db, SourceRecord *record)
{
    int code = QLIBCErrGet();
    void *value = nullptr;
    size_t size = 0;
    bool loaded =
        QLIBCBdbGet(db, kStampKey, sizeof kStampKey - 1, &value, &size) == 0 && size == kStampSize;
    const auto *at = static_cast<const unsigned char *>(value);
    loaded = loaded && kest::base::GetLe(at, 4) == kStampMagic;
    if (loaded) {
        record->settled = (kest::base::GetLe(at + 4, 4) & kSettledFlag) != 0;
        record->stamp.dev = kest::base::GetLe(at + 8, 8);
        record->stamp.ino = kest::base::GetLe(at + 16, 8);
        record->stamp.size = static_cast<int64_t>(kest::base::GetLe(at + 24, 8));
        record->stamp.mtimeSec = static_cast<int64_t>(kest::base::GetLe(at + 32, 8));
        record->stamp.mtimeNsec = static_cast<int64_t>(kest::base::GetLe(at + 40, 4));
        record->stamp.ctimeNsec = static_cast<int64_t>(kest::base::GetLe(at + 44, 4));
        record->stamp.ctimeSec = static_cast<int64_t>(kest::base::GetLe(at + 48, 8));
        record->hash = kest::base::GetLe(at + 56, 8);
    }
    QLIBCBdbFree(value);
    QLIBCErrSetCode(code);
    return loaded;
}

bool SourceStillRecorded(QLIBBDB *db, const char *path, const struct stat &st)
{
    SourceRecord recorded;
    if (!LoadSourceRecord(db, &recorded) || core::StampOf(st) != recorded.stamp) {
        return false;
    }
    if (recorded.settled || IsProved(path, recorded)) {
        return true;
    }
    // Its stamp may stand for more than one content: the bytes tell.
    SourceSnapshots::Snapshot again;
    if (!ReadNow(path, again) || again.stamp != recorded.stamp || again.hash != recorded.hash) {
        return false;
    }
    if (core::StampSettled(again.stamp, again.tick, again.began)) {
        NoteProved(path, recorded);
    }
    return true;
}

uint64_t ContentHash(const std::string &bytes)
{
    // Eight bytes a step, each mixed in by a multiply and a shift.
    uint64_t hash = 0x243F6A8885A308D3ull ^ bytes.size();
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        memcpy(&word, bytes.data() + at, sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    memcpy(&tail, bytes.data() + at, bytes.size() - at);
    hash = (hash ^ tail) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 32);
}

}  // namespace kest::shares
