/*
 * Moves the superblock's bytes between a descriptor and memory, as raw strings and as four-byte
 * numbers. Everything goes through Transfer, which carries on after short or interrupted calls;
 * the functions above it turn an incomplete transfer into -1 with a logged error. All work at the
 * descriptor's current position and advance it, so the caller seeks first.
 */
#include <cerrno>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "space_int.h"

namespace {

// Reads or writes until `length` bytes are through: the bytes moved (fewer
// at the end of the device or on an error, errno telling which).
template <typename Io, typename Buffer>
int Transfer(Io io, int fd, Buffer buffer, int length)
{
    int done = 0;
    while (done < length) {
        ssize_t moved = io(fd, buffer + done, static_cast<size_t>(length - done));
        // A signal came before any byte moved; the same piece is tried again.
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            // End of the device sets no errno, so a stale value would look like an error to the
            // caller.
            if (moved == 0) {
                errno = 0;
            }
            break;
        }
        // With 4 bytes wanted and 1 moved, the next round asks for 3 at buffer + 1.
        done += static_cast<int>(moved);
    }
    return done;
}

}  // namespace

namespace kest::storage {

int ReadFully(int fd, void *buffer, int length)
{
    return Transfer(read, fd, static_cast<char *>(buffer), length);
}

}  // namespace kest::storage

// Adds no closing NUL: the caller sizes and ends the text. After a short read the buffer holds the
// part that came in.
int KESTSpaceBlockStrRead(int fd, char *szBuf, int length)
{
    if (fd < 0 || szBuf == nullptr || length < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int done = Transfer(read, fd, szBuf, length);
    if (done != length) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to kest-block string: ret = %d(total should be %d), errno=%m", done,
                 length);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

// A length below 1 is an error, not an empty write. Bytes written before a failure stay on the
// device.
int KESTSpaceBlockStrWrite(int fd, const char *szBuf, int length)
{
    if (fd < 0 || szBuf == nullptr || length < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int done = Transfer(write, fd, szBuf, length);
    if (done != length) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write string: ret = %d(total should be %d), errno=%m",
                 done, length);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

int KESTSpaceBlockIntReadByVersion(int fd, uint32_t version, uint32_t *pValue)
{
    if (fd < 0 || pValue == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // At version 1 the bytes 5 0 0 0 and 0 0 0 5 both read as 5; from version 2 on only the second
    // does.
    unsigned char bytes[4] = {};
    int done = Transfer(read, fd, bytes, 4);
    if (done != 4) {
        *pValue = 0;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to kest-block int: ret = %d(total should be %d), errno=%m",
                 done, 4);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // Old blocks were written in the host's order; their numbers are small,
    // so a little-endian one starts with a non-zero byte.
    if (version <= 1 && bytes[0] != 0) {
        *pValue = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    } else {
        *pValue = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    }
    return 0;
}

int KESTSpaceBlockIntWrite(int fd, uint32_t value)
{
    // The value 258 is stored as 0 0 1 2, whatever the host's byte order.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return KESTSpaceBlockStrWrite(fd, bytes, 4);
}
