#include "change_generation.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "change_record.h"
#include "err_keeper.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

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

bool ChangeGenerationBump(unsigned bit, const char *path, ChangeGeneration *generation)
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
    ChangeGeneration next;
    if (!ChangeRecordRead(fd.Get(), &next, true)) {
        next = ChangeGeneration();
        next.epoch = NewEpoch();
    }
    ++next.count;
    // What the name holds now, whoever put it there: a reader that finds
    // another file there cannot prove anything from this record.
    struct stat named;
    next.file = lstat(path, &named) == 0 ? StampOf(named) : FileStamp();
    bool written = ChangeRecordWrite(fd.Get(), next);
    ChangeRecordUnlock(fd.Get());
    if (!written) {
        QLIB_LOG(LOG_ERR, "%s:%d the change of %s cannot be told in %s, errno=%m", path, lockFile);
        return false;
    }
    if (generation != nullptr) {
        *generation = next;
    }
    return true;
}

}  // namespace kest::core
