#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#include "kest_file_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

int ReadCode(int err)
{
    return err == EBADF || err == EIO ? QLIB_ERR_NO_SUCH_ENTRY
           : err == EFAULT            ? QLIB_ERR_ACCESS_DENIED
                                      : QLIB_ERR_GENERAL;
}

int WriteCode(int err)
{
    return err == EBADF || err == EIO ? QLIB_ERR_NO_SUCH_ENTRY
           : err == EFAULT            ? QLIB_ERR_ACCESS_DENIED
                           : kest::core::ErrFromErrno(err, {ENOSPC, EDQUOT}, QLIB_ERR_GENERAL);
}

}  // namespace

int KESTFileCopyFd(int srcFd, int dstFd, uint64_t ullSize, KEST_COPY_PROGRESS_CB pfnProgress,
                   KEST_COPY_CANCEL_CB pfnCancel)
{
    if (srcFd < 0 || dstFd < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // No larger than the file: most are small, and the appliance's memory is.
    const size_t bufferSize =
        ullSize < KEST_COPY_CHUNK ? static_cast<size_t>(ullSize) + 1 : KEST_COPY_CHUNK;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
    if (!buffer) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    uint64_t copied = 0;
    while (copied < ullSize) {
        if (pfnCancel != nullptr && pfnCancel() != 0) {
            QLIB_ERR_SET(QLIB_ERR_CANCELLED);
            return -1;
        }
        uint64_t left = ullSize - copied;
        size_t want = left < KEST_COPY_CHUNK ? static_cast<size_t>(left) : KEST_COPY_CHUNK;
        ssize_t got = read(srcFd, buffer.get(), want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            if (ReadCode(err) == QLIB_ERR_GENERAL) {
                QLIB_LOG(LOG_ERR, "%s:%d Unable to readfile, errno=%d(%s)", err, strerror(err));
            }
            QLIB_ERR_SET(ReadCode(err));
            return -1;
        }
        // A source that shrank while it was read is no copy of it: the
        // caller would take it for the whole file and might remove that.
        if (got == 0) {
            QLIB_LOG(LOG_ERR, "%s:%d the source ended after %llu of %llu bytes",
                     static_cast<unsigned long long>(copied),
                     static_cast<unsigned long long>(ullSize));
            QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
            return -1;
        }
        ssize_t put = FileWriteAll(dstFd, buffer.get(), static_cast<size_t>(got));
        if (put < 0) {
            int err = errno;
            if (WriteCode(err) == QLIB_ERR_GENERAL) {
                QLIB_LOG(LOG_ERR, "%s:%d Unable to writefile, errno=%d(%s)", err, strerror(err));
            }
            QLIB_ERR_SET(WriteCode(err));
            return -1;
        }
        if (put < got) {
            QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
            return -1;
        }
        copied += static_cast<uint64_t>(got);
        if (pfnProgress != nullptr) {
            pfnProgress(static_cast<uint64_t>(got), copied);
        }
    }
    return 0;
}
