#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core_clock.h"
#include "file_io.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "updt_report.h"

namespace {
constexpr int kRetries = 20;
constexpr uint64_t kPauseMicroseconds = 337;
}  // namespace

int UPDTWriteLockedLine(const char *path, const char *text, int retry)
{
    QLIB_ARG_CHECK(nullptr != path && nullptr != text, 0, -1);
    // Opened ("r+", else created) only as our own file with one name: in a
    // folder others can write anything else is exchanged out for a fresh
    // file of root's, the name never left free, and a reader's FIFO of
    // root's in its place is written to.
    int fd = kest::core::InSharedFolder(path)
                 ? kest::core::OpenSharedWrite(path, O_RDWR, 0644, true)
                 : kest::core::OpenNoFollow(path, O_RDWR | O_CREAT, 0644);
    FILE *file = fd >= 0 ? fdopen(fd, "r+") : nullptr;
    if (file == nullptr) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (int attempt = 0; !locked && retry && attempt < kRetries; ++attempt) {
        kest::core::clockPause(kPauseMicroseconds);
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked) {
        fclose(file);
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -2;
    }
    // Flushed under the lock: a reader holding a shared lock never sees half a line.
    bool written = fputs(text, file) >= 0 && fflush(file) == 0;
    flock(fd, LOCK_UN);
    fclose(file);
    if (!written) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -3;
    }
    return 0;
}
