/*
 * Writes a text from the start of a file under an exclusive flock, with a separate negative code
 * for a failed open, lock or write.
 */
#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

#include "qlib_err.h"
#include "updt_report.h"

namespace {
constexpr int kRetries = 20;
constexpr useconds_t kPauseMicroseconds = 337;
}  // namespace

int UPDTWriteLockedLine(const char *path, const char *text, int retry)
{
    QLIB_ARG_CHECK(nullptr != path && nullptr != text, 0, -1);
    // Opened without truncating, because no lock is held yet and a reader could find the file
    // emptied.
    FILE *file = fopen(path, "r+");
    if (file == nullptr) {
        file = fopen(path, "w");
    }
    if (file == nullptr) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    int fd = fileno(file);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // With retry set, up to 20 more attempts follow, pausing 20 * 337 = 6740 microseconds or
    // slightly longer in total; without it, one refusal gives -2.
    for (int attempt = 0; !locked && retry && attempt < kRetries; ++attempt) {
        usleep(kPauseMicroseconds);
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
