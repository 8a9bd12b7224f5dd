// The sources of the database sets: hashed as a build reads them, recorded
// by stamp and hash, checked again to the nanosecond.

#include "account_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "err_keeper.h"
#include "little_endian.h"
#include "qlib_err.h"
#include "unique_fd.h"

namespace kest::shares {

// What a build found of a source: the first reading's opening and hash, the
// errno that kept the first from opening, whether any reading differed.
struct SourceSnapshots::Snapshot {
    // A reading of a file: when it began, the stamp and tick then, and
    // whether anyone had the file open for writing as it began or ended.
    struct Opening {
        struct timespec began = {};
        core::FileStamp stamp;
        int64_t tick = 0;
        bool writers = false;
    };

    std::string path;
    bool opened = false;
    int error = 0;
    Opening first;
    bool hashed = false;
    uint64_t hash = 0;
    bool mixed = false;
    bool writers = false;  // some reading met a writer
    int reading = 0;       // streams not yet closed
    bool building = true;  // its build is still under way
    // Once recorded, what was found: each file of a set records it alike.
    bool recorded = false;
    bool settled = false;
};

namespace {

// Of the bytes of a file, given in pieces of any size, to tell one content
// from another: four lanes of eight bytes each, every word mixed in by a
// multiply and a shift. Words are taken in the host's order: the hash is
// kept beside its source, on this machine.
class ContentHasher {
public:
    void Add(const char *data, size_t size)
    {
        if (size == 0) {
            return;
        }
        total_ += size;
        if (pending_ > 0) {
            size_t take = std::min(size, kBlock - pending_);
            memcpy(block_ + pending_, data, take);
            pending_ += take;
            data += take;
            size -= take;
            if (pending_ < kBlock) {
                return;
            }
            Block(block_);
            pending_ = 0;
        }
        for (; size >= kBlock; data += kBlock, size -= kBlock) {
            Block(data);
        }
        memcpy(block_, data, size);
        pending_ = size;
    }

    uint64_t Value() const
    {
        uint64_t hash = 0x243F6A8885A308D3ull ^ total_;
        for (uint64_t lane : lanes_) {
            hash = Mix(hash, lane);
        }
        for (size_t at = 0; at < pending_; at += 8) {
            uint64_t word = 0;
            memcpy(&word, block_ + at, std::min<size_t>(8, pending_ - at));
            hash = Mix(hash, word);
        }
        return hash ^ (hash >> 32);
    }

private:
    static constexpr size_t kBlock = 32;

    static uint64_t Mix(uint64_t hash, uint64_t word)
    {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 29);
    }

    void Block(const char *block)
    {
        for (size_t lane = 0; lane < 4; ++lane) {
            uint64_t word;
            memcpy(&word, block + lane * 8, sizeof word);
            lanes_[lane] = Mix(lanes_[lane], word);
        }
    }

    uint64_t lanes_[4] = {0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull,
                          0x452821E638D01377ull};
    char block_[kBlock] = {};
    size_t pending_ = 0;
    uint64_t total_ = 0;
};

using Opening = SourceSnapshots::Snapshot::Opening;

// Whether someone may change the file without a new stamp while it is read:
// it is open for writing. A caller that cannot tell goes by the stamps alone.
bool Written(int fd)
{
    return core::WritersOf(fd) == core::FileWriters::kSome;
}

// The file opened for a reading, its stamp taken before any byte is read.
int OpenStamped(const char *path, Opening &opening)
{
    opening.began = core::StampClockNow();
    base::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return -1;
    }
    opening.stamp = core::StampOf(st);
    opening.tick = core::StampTickNanos(fd.Get(), st);
    opening.writers = Written(fd.Get());
    return fd.Release();
}

// The rest of the file hashed. False with errno.
bool HashToEnd(int fd, ContentHasher &hasher)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        hasher.Add(buffer, static_cast<size_t>(n));
    }
}

// The file as it is now, read whole: stamp before, and hash. False with errno.
bool ReadNow(const char *path, Opening &opening, uint64_t &hash)
{
    base::UniqueFd fd(OpenStamped(path, opening));
    ContentHasher hasher;
    if (!fd.Valid() || !HashToEnd(fd.Get(), hasher)) {
        return false;
    }
    opening.writers = opening.writers || Written(fd.Get());
    hash = hasher.Value();
    return true;
}

// Whether a reading begun at `opening` is the only content its stamp can
// stand for: a tick after the file's last change, and nobody writing it.
bool Settled(const Opening &opening)
{
    return !opening.writers && core::StampSettled(opening.stamp, opening.tick, opening.began);
}

}  // namespace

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

// A stream of a build's reading: the file hashed as it is read, and to its
// end when the stream is closed before.
struct Reading {
    int fd = -1;
    ContentHasher hasher;
    bool failed = false;
    SourceSnapshots::Snapshot *snapshot = nullptr;
};

ssize_t ReadPiece(void *cookie, char *buffer, size_t size)
{
    auto *reading = static_cast<Reading *>(cookie);
    ssize_t n;
    do {
        n = read(reading->fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        reading->failed = true;
        return -1;
    }
    reading->hasher.Add(buffer, static_cast<size_t>(n));
    return n;
}

int CloseReading(void *cookie)
{
    auto *reading = static_cast<Reading *>(cookie);
    SourceSnapshots::Snapshot *snapshot = reading->snapshot;
    bool read = !reading->failed && HashToEnd(reading->fd, reading->hasher);
    if (read && Written(reading->fd)) {
        snapshot->writers = true;
    }
    close(reading->fd);
    uint64_t hash = reading->hasher.Value();
    delete reading;
    if (!read) {
        snapshot->mixed = true;
    } else if (!snapshot->hashed) {
        snapshot->hashed = true;
        snapshot->hash = hash;
    } else if (snapshot->hash != hash) {
        snapshot->mixed = true;
    }
    if (--snapshot->reading == 0 && !snapshot->building) {
        delete snapshot;
    }
    return 0;
}

// "#KEST@SYNC@STAMP", without NUL as "#KEST@SYNC@TIME"; 64 bytes, little-endian:
// magic, flags, dev, ino, size, mtime s, mtime ns, ctime ns, ctime s, hash.
constexpr char kStampKey[] = "#KEST@SYNC@STAMP";
constexpr uint32_t kStampMagic = 0x3153534Bu;  // "KSS1"
constexpr uint32_t kSettledFlag = 1;
constexpr uint32_t kMixedFlag = 2;
constexpr size_t kStampSize = 64;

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
        // A stream still open goes on to its snapshot: the last one frees it.
        snapshot->building = false;
        if (snapshot->reading == 0) {
            delete snapshot;
        }
    }
}

FILE *OpenSource(const char *path)
{
    SourceSnapshots::Snapshot *snapshot = BuildingOf(path);
    if (snapshot == nullptr) {
        return fopen(path, "re");
    }
    if (snapshot->opened && snapshot->error != 0) {
        errno = snapshot->error;
        return nullptr;
    }
    Opening opening;
    int fd = OpenStamped(path, opening);
    if (fd < 0) {
        if (!snapshot->opened) {
            snapshot->opened = true;
            snapshot->error = errno;
        } else {
            snapshot->mixed = true;
        }
        return nullptr;
    }
    if (!snapshot->opened) {
        snapshot->opened = true;
        snapshot->first = opening;
    } else if (opening.stamp != snapshot->first.stamp) {
        snapshot->mixed = true;
    }
    snapshot->writers = snapshot->writers || opening.writers;
    auto *reading = new Reading;
    reading->fd = fd;
    reading->snapshot = snapshot;
    cookie_io_functions_t functions = {ReadPiece, nullptr, nullptr, CloseReading};
    FILE *stream = fopencookie(reading, "r", functions);
    if (stream == nullptr) {
        int errnum = errno;
        close(fd);
        delete reading;
        snapshot->mixed = true;
        errno = errnum;
        return nullptr;
    }
    ++snapshot->reading;
    return stream;
}

bool RecordSource(const char *path, SourceRecord *record)
{
    SourceSnapshots::Snapshot *snapshot = BuildingOf(path);
    if (snapshot != nullptr && snapshot->opened && snapshot->error != 0) {
        errno = snapshot->error;
        return false;
    }
    if (snapshot == nullptr || !snapshot->opened) {
        // Not read by a build: the file as it is is taken for what was built.
        Opening now;
        if (!ReadNow(path, now, record->hash)) {
            return false;
        }
        record->stamp = now.stamp;
        record->mixed = false;
        record->settled = Settled(now);
        return true;
    }
    record->stamp = snapshot->first.stamp;
    record->hash = snapshot->hash;
    record->mixed = snapshot->mixed || !snapshot->hashed || snapshot->reading > 0;
    if (snapshot->recorded) {
        record->settled = snapshot->settled;
        return true;
    }
    Opening first = snapshot->first;
    first.writers = snapshot->writers;
    record->settled = !record->mixed && Settled(first);
    if (!record->settled && !record->mixed) {
        // Read within a tick of its change, or while someone had it open
        // for writing: read again, now that the build took a while. The same
        // stamp and bytes, a tick after the change and with nobody writing,
        // are this content's alone.
        Opening again;
        uint64_t hash = 0;
        record->settled = ReadNow(path, again, hash) && again.stamp == snapshot->first.stamp &&
                          hash == snapshot->hash && Settled(again);
    }
    snapshot->recorded = true;
    snapshot->settled = record->settled;
    return true;
}

int StoreSourceRecord(QLIBBDB *db, const SourceRecord &record)
{
    std::string value;
    uint32_t flags = (record.settled ? kSettledFlag : 0) | (record.mixed ? kMixedFlag : 0);
    kest::base::AppendLe(value, kStampMagic, 4);
    kest::base::AppendLe(value, flags, 4);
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
    kest::core::ErrKeeper keep;
    void *value = nullptr;
    size_t size = 0;
    bool loaded =
        QLIBCBdbGet(db, kStampKey, sizeof kStampKey - 1, &value, &size) == 0 && size == kStampSize;
    const auto *at = static_cast<const unsigned char *>(value);
    loaded = loaded && kest::base::GetLe(at, 4) == kStampMagic;
    if (loaded) {
        const uint64_t flags = kest::base::GetLe(at + 4, 4);
        record->settled = (flags & kSettledFlag) != 0;
        record->mixed = (flags & kMixedFlag) != 0;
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
    return loaded;
}

bool SourceStillRecorded(QLIBBDB *db, const char *path, int fd, const struct stat &st)
{
    SourceRecord recorded;
    if (!LoadSourceRecord(db, &recorded) || recorded.mixed || core::StampOf(st) != recorded.stamp) {
        return false;
    }
    // A file someone holds open for writing (a shared mapping stores into it
    // without a new stamp) is proved by its bytes alone.
    if ((recorded.settled || IsProved(path, recorded)) && !(fd >= 0 && Written(fd))) {
        return true;
    }
    // Its stamp may stand for more than one content: the bytes tell.
    Opening again;
    uint64_t hash = 0;
    if (!ReadNow(path, again, hash) || again.stamp != recorded.stamp || hash != recorded.hash) {
        return false;
    }
    if (Settled(again)) {
        NoteProved(path, recorded);
    }
    return true;
}

}  // namespace kest::shares
