/*
 * Streams an image file against a flash device in chunks, either writing each chunk or reading the
 * same number of bytes back and comparing them. The source sets the pace: the loop ends at its end
 * of file and succeeds only if the bytes handled equal the expected length. Copying and verifying
 * add to the shared progress counter after each chunk, so a failed run leaves its part counted and
 * the caller has to reset it.
 */
#include "image_transfer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

#include "mtd_device.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_flash.h"
#include "write_progress.h"

namespace kest::updater {

namespace {

// Reads exactly count bytes from the device unless it ends or fails first.
ssize_t ReadDevice(int fd, char *buffer, size_t count)
{
    size_t done = 0;
    // One read may return less than was asked for, so it is repeated until the count is reached.
    // If the device ends early the smaller count is returned, which the caller sees as a mismatch
    // with its chunk.
    while (done < count) {
        ssize_t got = PlatMtdRead(fd, buffer + done, count - done);
        if (got <= 0) {
            return got < 0 ? -1 : static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

int TransferImage(Transfer mode, const char *function, const char *source, const char *device,
                  uint64_t length, size_t bufferSize)
{
    if (source == nullptr || device == nullptr || length == 0 || bufferSize < 1) {
        return -1;
    }
    kest::base::UniqueFd in(open(source, O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", function, source, error,
                 strerror(error));
        return -1;
    }
    MtdDevice mtd(device, mode == Transfer::kCopy ? O_WRONLY : O_RDONLY);
    if (!mtd.IsOpen()) {
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", function, device, error,
                 strerror(error));
        return -1;
    }
    // Comparing needs a second buffer for the flash side: a size of 8192 allocates 16384 bytes,
    // with the flash data in the upper half. When copying, the upper pointer is not used.
    size_t buffers = mode == Transfer::kCopy ? 1 : 2;
    std::unique_ptr<char[]> memory(new (std::nothrow) char[bufferSize * buffers]);
    if (!memory) {
        int error = ENOMEM;
        QLIB_LOG(LOG_ERR, "%s:%d(%s) malloc [%zd] fail: (%d) %s.", function,
                 static_cast<ssize_t>(bufferSize), error, strerror(error));
        return -1;
    }
    char *data = memory.get();
    char *onFlash = data + bufferSize;
    uint64_t handled = 0;
    for (;;) {
        // Cleared because end of file sets no errno, and the log line for a wrong length would
        // otherwise show an older error.
        errno = 0;
        ssize_t got = read(in.Get(), data, bufferSize);
        if (got == 0) {
            // The length is checked only here, so a longer source fails as well: with 100 bytes
            // expected and 120 in the file, all 120 are handled before the -1.
            if (handled == length) {
                return 0;
            }
            int error = errno;
            QLIB_LOG(LOG_ERR,
                     "%s:%d(%s) read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.",
                     function, source, static_cast<long long>(handled),
                     static_cast<long long>(length), error, strerror(error));
            return -1;
        }
        if (got < 0) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", function, source, error,
                     strerror(error));
            return -1;
        }
        size_t chunk = static_cast<size_t>(got);
        if (mode == Transfer::kCopy) {
            errno = 0;
            // A partial write is a failure and the rest is not sent; the copy has to start over.
            if (PlatMtdWrite(mtd.Fd(), data, chunk) != got) {
                int error = errno;
                QLIB_LOG(LOG_ERR, "%s:%d(%s) write file [%s] error: (%d) %s.", function, device,
                         error, strerror(error));
                return -1;
            }
        } else {
            errno = 0;
            // Asks for just as many bytes as the source gave, so both sides stay at the same
            // offset even after a short read of the file.
            if (ReadDevice(mtd.Fd(), onFlash, chunk) != got) {
                int error = errno;
                QLIB_LOG(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", function, device,
                         error, strerror(error));
                return -1;
            }
            if (memcmp(data, onFlash, chunk) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d(%s) compare file [%s] vs [%s] error at offset 0x%lld",
                         function, source, device, static_cast<long long>(handled));
                return -1;
            }
        }
        handled += chunk;
        if (mode != Transfer::kCompare) {
            gllDoneBytes += chunk;
            ReportWriteProgress();
        }
    }
}

}  // namespace kest::updater
