#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "eas_layout.h"
#include "qlib_log.h"

namespace {

int ReadFailure(ssize_t got, uint32_t wanted)
{
    int err = errno;
    QLIBCLog(LOG_ERR, "%s:%d(%s) failed to read, cRead=%d, cToRead=%d, reason=%s.\n",
             QLIB_SOURCE_FILE, __LINE__, "EASMoveRFork", static_cast<int>(got),
             static_cast<int>(wanted), strerror(err));
    return err == EIO ? -13 : -5;
}

int WriteFailure()
{
    int err = errno;
    QLIBCLog(LOG_ERR, "%s:%d(%s) failed to write, reason=%s.\n", QLIB_SOURCE_FILE, __LINE__,
             "EASMoveRFork", strerror(err));
    return err == EIO ? -13 : err == ENOSPC ? -9 : -5;
}

// Reads up to count bytes: fewer only at the end of the file; -1 on failure.
ssize_t ReadFull(int fd, uint8_t *buffer, uint32_t count, uint64_t offset)
{
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

int EASMoveRFork(int fd, uint32_t length, uint32_t newOffset, uint32_t oldOffset, int backwards)
{
    using kest::shares::eas::kChunk;
    std::vector<uint8_t> chunk(std::min(length, kChunk));
    for (uint32_t done = 0; done < length;) {
        uint32_t size = std::min(length - done, kChunk);
        // Backwards the chunks go from the end, so that an overlap is read
        // before it is overwritten.
        uint64_t from = backwards ? uint64_t{length} - done - size : done;
        ssize_t got = ReadFull(fd, chunk.data(), size, oldOffset + from);
        if (got < 0) {
            return ReadFailure(got, size);
        }
        if (got == 0) {
            return 0;  // the fork ends early
        }
        errno = ENOSPC;  // a short write reports no error of its own
        if (pwrite(fd, chunk.data(), static_cast<size_t>(got),
                   static_cast<off_t>(newOffset + from)) != got) {
            return WriteFailure();
        }
        if (static_cast<uint32_t>(got) < size) {
            return 0;  // the fork ends early
        }
        done += size;
    }
    return 0;
}
