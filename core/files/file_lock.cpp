#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core_clock.h"
#include "file_io.h"
#include "file_lock_table.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

enum class Outcome { kHeld, kBusy, kRefused };

// What one attempt took, by row index, so that it can be given back.
struct Taken {
    uint32_t raised = 0;  // rows already held whose count this attempt raised
    uint32_t opened = 0;  // rows this attempt opened and locked
};

void GiveBack(const Taken &taken)
{
    QLIBFILELOCK *table = kest::core::FileLockTable();
    for (int i = 0; table[i].bit != 0; ++i) {
        if (taken.raised & (1u << i)) {
            --table[i].refCount;
        }
        if (taken.opened & (1u << i)) {
            kest::core::FileLockRelease(table[i]);
        }
    }
}

FILE *OpenLockFile(const QLIBFILELOCK &row, int index, uint32_t &loggedFailures)
{
    // Never through a link: a planted link would make us lock some other file.
    int fd = kest::core::OpenNoFollow(row.szPath, O_RDONLY);
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "r");
    if (file == nullptr) {
        int err = errno;
        if (fd >= 0) {
            close(fd);
        }
        // Once per call: the retries would repeat it twenty times a second.
        if (!(loggedFailures & (1u << index))) {
            loggedFailures |= 1u << index;
            errno = err;
            QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%d/%m", row.szPath, err);
        }
    }
    return file;
}

Outcome Attempt(unsigned int request, int op, uint32_t &loggedFailures)
{
    QLIBFILELOCK *table = kest::core::FileLockTable();
    Taken taken;
    bool complete = true;
    for (int i = 0; table[i].bit != 0; ++i) {
        QLIBFILELOCK &row = table[i];
        if (!(request & row.bit)) {
            continue;
        }
        if (row.pFile != nullptr) {
            // Upgrading in place could deadlock against another reader
            // doing the same; the caller must not ask for it.
            if ((row.lockOp & LOCK_SH) && (op & LOCK_EX)) {
                GiveBack(taken);
                return Outcome::kRefused;
            }
            ++row.refCount;
            taken.raised |= 1u << i;
            continue;
        }
        FILE *file = OpenLockFile(row, i, loggedFailures);
        if (file == nullptr) {
            complete = false;
            continue;
        }
        row.pFile = file;
        row.refCount = 1;
        row.lockOp = op;
        taken.opened |= 1u << i;
        if (flock(fileno(file), op) != 0) {
            GiveBack(taken);
            return Outcome::kBusy;
        }
    }
    if (!complete) {
        GiveBack(taken);
        return Outcome::kBusy;
    }
    return Outcome::kHeld;
}

}  // namespace

int QLIBCFileLock(unsigned int request, int timeout)
{
    // Only a shared or an exclusive lock, each without blocking: waiting is
    // the retry loop's job. Another operation (an unlock, none) would pass
    // for a lock taken or wait out the time-out for nothing.
    const int op = static_cast<int>(request & 0xF);
    if (op != QLIB_LOCK_SHARED && op != QLIB_LOCK_EXCLUSIVE) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCFileLockCheckDir() < 0) {
        return -1;
    }
    const long long lastTick = 100LL * std::max(timeout, 0);
    uint32_t loggedFailures = 0;
    for (long long tick = 0;; tick += 5) {
        Outcome outcome = Attempt(request, op, loggedFailures);
        if (outcome == Outcome::kHeld) {
            return 0;
        }
        if (outcome == Outcome::kRefused || tick + 5 > lastTick) {
            break;
        }
        kest::core::PauseMillis(50);
    }
    QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
    return -1;
}
