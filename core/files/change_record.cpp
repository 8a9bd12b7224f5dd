// The change generation's record in a lock file: its layout, its reading and
// writing under the record's own byte-range lock.

#include "change_record.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "file_lock_table.h"
#include "file_trust.h"
#include "little_endian.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

constexpr uint32_t kRecordMagic = 0x3147434Bu;  // "KCG1"

// The record's fields after its magic and check, in their order.
constexpr int kRecordFields = 9;

void RecordFields(const ChangeGeneration &g, uint64_t (&fields)[kRecordFields])
{
    const FileStamp &f = g.file;
    uint64_t all[kRecordFields] = {g.epoch,
                                   g.count,
                                   f.dev,
                                   f.ino,
                                   static_cast<uint64_t>(f.size),
                                   static_cast<uint64_t>(f.mtimeSec),
                                   static_cast<uint64_t>(f.ctimeSec),
                                   static_cast<uint64_t>(f.mtimeNsec),
                                   static_cast<uint64_t>(f.ctimeNsec)};
    for (int i = 0; i < kRecordFields; ++i) {
        fields[i] = all[i];
    }
}

// Tells a torn or foreign record from a whole one.
uint32_t RecordCheck(const ChangeGeneration &g)
{
    uint64_t fields[kRecordFields];
    RecordFields(g, fields);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t field : fields) {
        h = (h ^ field) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool RecordDecode(const unsigned char *record, ChangeGeneration *generation)
{
    ChangeGeneration g;
    g.epoch = kest::base::GetLe(record + 8, 8);
    g.count = kest::base::GetLe(record + 16, 8);
    g.file.dev = kest::base::GetLe(record + 24, 8);
    g.file.ino = kest::base::GetLe(record + 32, 8);
    g.file.size = static_cast<int64_t>(kest::base::GetLe(record + 40, 8));
    g.file.mtimeSec = static_cast<int64_t>(kest::base::GetLe(record + 48, 8));
    g.file.ctimeSec = static_cast<int64_t>(kest::base::GetLe(record + 56, 8));
    g.file.mtimeNsec = static_cast<int64_t>(kest::base::GetLe(record + 64, 8));
    g.file.ctimeNsec = static_cast<int64_t>(kest::base::GetLe(record + 72, 8));
    if (kest::base::GetLe(record, 4) != kRecordMagic ||
        kest::base::GetLe(record + 4, 4) != RecordCheck(g)) {
        return false;
    }
    *generation = g;
    return true;
}

// Locks of the open file, not of the process, so that the close of another
// descriptor of the same file (the lock table has one) never gives them up;
// those of the process where the kernel or the emulator has no others.
bool ofdLocksMissing = false;

bool LockRecordRange(int fd, short type, bool wait)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = static_cast<off_t>(kChangeRecordSize);
    for (;;) {
        int command =
            ofdLocksMissing ? (wait ? F_SETLKW : F_SETLK) : (wait ? F_OFD_SETLKW : F_OFD_SETLK);
        if (fcntl(fd, command, &range) == 0) {
            return true;
        }
        if (errno == EINVAL && !ofdLocksMissing) {
            ofdLocksMissing = true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// An epoch nobody had before: a count that starts over is never taken for
// an earlier one.
uint64_t NewEpoch()
{
    uint64_t epoch = 0;
    while (epoch == 0) {
        if (getrandom(&epoch, sizeof epoch, 0) != static_cast<ssize_t>(sizeof epoch)) {
            struct timespec now = {};
            clock_gettime(CLOCK_REALTIME, &now);
            epoch = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    static_cast<uint64_t>(getpid());
        }
    }
    return epoch;
}

}  // namespace

const char *ChangeLockFile(unsigned bit)
{
    for (const QLIBFILELOCK *row = FileLockTable(); row->bit != 0; ++row) {
        if (row->bit == bit) {
            return row->szPath;
        }
    }
    return nullptr;
}

int ChangeLockHeldFd(unsigned bit)
{
    for (const QLIBFILELOCK *row = FileLockTable(); row->bit != 0; ++row) {
        if (row->bit == bit) {
            return row->pFile != nullptr ? fileno(row->pFile) : -1;
        }
    }
    return -1;
}

bool ChangeRecordRead(int fd, ChangeGeneration *generation, bool lockHeld)
{
    unsigned char record[kChangeRecordSize];
    // A writer's record goes in with one write; a read that met it half
    // way fails its check and is made again, at last under the lock.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool lockNow = !lockHeld && attempt == 3;
        if (lockNow && !ChangeRecordLock(fd, false)) {
            return false;
        }
        ssize_t got = pread(fd, record, sizeof record, 0);
        if (lockNow) {
            ChangeRecordUnlock(fd);
        }
        if (got != static_cast<ssize_t>(sizeof record)) {
            return false;
        }
        if (RecordDecode(record, generation)) {
            return true;
        }
        if (lockHeld || lockNow) {
            return false;
        }
    }
    return false;
}

bool ChangeRecordWrite(int fd, const ChangeGeneration &generation)
{
    unsigned char record[kChangeRecordSize];
    kest::base::PutLe(record, kRecordMagic, 4);
    kest::base::PutLe(record + 4, RecordCheck(generation), 4);
    uint64_t fields[kRecordFields];
    RecordFields(generation, fields);
    for (int i = 0; i < kRecordFields; ++i) {
        kest::base::PutLe(record + 8 + 8 * i, fields[i], 8);
    }
    return pwrite(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
}

bool ChangeRecordLock(int fd, bool exclusive)
{
    return LockRecordRange(fd, exclusive ? F_WRLCK : F_RDLCK, true);
}

void ChangeRecordUnlock(int fd)
{
    LockRecordRange(fd, F_UNLCK, false);
}

bool ChangeRecordUpdate(unsigned bit, const char *path,
                        const std::function<void(ChangeGeneration &record, bool had)> &change)
{
    const char *lockFile = ChangeLockFile(bit);
    if (lockFile == nullptr || path == nullptr) {
        return false;
    }
    ErrKeeper keep;
    if (QLIBCFileLockCheckDir() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d the change of %s cannot be told: no lock folder", path);
        return false;
    }
    // The lock file as the table takes it: never through a link, and only
    // root's own (the folder is), so that nobody else can write the record.
    base::UniqueFd fd(open(lockFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !TrustedFile(st) ||
        !ChangeRecordLock(fd.Get(), true)) {
        QLIB_LOG(LOG_ERR, "%s:%d the change of %s cannot be told in %s, errno=%m", path, lockFile);
        return false;
    }
    ChangeGeneration record;
    const bool had = ChangeRecordRead(fd.Get(), &record, true);
    if (!had) {
        record = ChangeGeneration();
        record.epoch = NewEpoch();
    }
    change(record, had);
    bool written = ChangeRecordWrite(fd.Get(), record);
    ChangeRecordUnlock(fd.Get());
    if (!written) {
        QLIB_LOG(LOG_ERR, "%s:%d the change of %s cannot be told in %s, errno=%m", path, lockFile);
        return false;
    }
    return true;
}

}  // namespace kest::core
