/*
 * Repeats write until the whole buffer is out: if 6 of 10 bytes go, the next call sends the 4 from
 * offset 6.
 */
#include <cerrno>
#include <unistd.h>

#include "kest_file_copy.h"

ssize_t FileWriteAll(int fd, const void *pBuf, size_t cbBuf)
{
    const auto *at = static_cast<const unsigned char *>(pBuf);
    size_t done = 0;
    while (done < cbBuf) {
        ssize_t put = write(fd, at + done, cbBuf - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Ends the loop without progress; the caller sees a count below cbBuf.
        if (put == 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}
