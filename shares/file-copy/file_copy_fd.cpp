/*
 * Copies a given number of bytes between two open descriptors and turns the way the copy ended
 * into a return value and an error code. The caller's C callbacks are wrapped as hooks of
 * CopyBytes, which does the transfer. A finished copy gives 0; every other end sets a code and
 * gives -1. Both descriptors stay open and a partial destination stays as it is, so cleaning up is
 * left to the caller.
 */
#include <cerrno>
#include <cstring>

#include "byte_copy.h"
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
    // A full volume or an exhausted quota can only come from writing, so these two are tried here
    // and not in ReadCode.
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
    // The buffer, where reads are needed, is no larger than the file: most
    // are small, and the appliance's memory is.
    kest::core::ByteCopy how;
    how.length = ullSize;
    how.step = KEST_COPY_CHUNK;
    // The hook has the opposite sense of the callback: a nonzero pfnCancel makes goOn false, which
    // ends the copy as kStopped.
    if (pfnCancel != nullptr) {
        how.goOn = [pfnCancel] { return pfnCancel() == 0; };
    }
    if (pfnProgress != nullptr) {
        how.progress = [pfnProgress](uint64_t moved, uint64_t copied) {
            pfnProgress(moved, copied);
        };
    }
    const kest::core::ByteCopyResult copy = kest::core::CopyBytes(srcFd, dstFd, how);
    const int err = copy.error;
    switch (copy.end) {
    case kest::core::ByteCopyEnd::kDone:
        return 0;
    case kest::core::ByteCopyEnd::kStopped:
        QLIB_ERR_SET(QLIB_ERR_CANCELLED);
        return -1;
    case kest::core::ByteCopyEnd::kNoMemory:
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    case kest::core::ByteCopyEnd::kReadFailed:
        // Only an errno without a code of its own is logged, since the code alone would lose it:
        // EIO just sets its code, EINVAL is also logged.
        if (ReadCode(err) == QLIB_ERR_GENERAL) {
            QLIB_LOG(LOG_ERR, "%s:%d Unable to readfile, errno=%d(%s)", err, strerror(err));
        }
        QLIB_ERR_SET(ReadCode(err));
        return -1;
    case kest::core::ByteCopyEnd::kWriteFailed:
        if (WriteCode(err) == QLIB_ERR_GENERAL) {
            QLIB_LOG(LOG_ERR, "%s:%d Unable to writefile, errno=%d(%s)", err, strerror(err));
        }
        QLIB_ERR_SET(WriteCode(err));
        return -1;
    case kest::core::ByteCopyEnd::kSourceEnded:
        break;
    }
    // A source that shrank while it was read is no copy of it: the caller
    // would take it for the whole file and might remove that.
    QLIB_LOG(LOG_ERR, "%s:%d the source ended after %llu of %llu bytes",
             static_cast<unsigned long long>(copy.copied),
             static_cast<unsigned long long>(ullSize));
    QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
    return -1;
}
