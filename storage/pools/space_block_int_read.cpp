/*
 * Reads an unsigned integer of one to four bytes from a descriptor, most significant byte first. A
 * short read sets the value to 0 and returns -1, while bad parameters leave it untouched.
 */
#include <cstring>

#include "kest_space_pool.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"

int KESTSpaceBlockIntRead(int fd, uint32_t *pValue, int length)
{
    // More than four bytes would not fit the number.
    if (fd < 0 || pValue == nullptr || length < 1 || length > 4) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    unsigned char bytes[4] = {};
    int done = kest::storage::ReadFully(fd, bytes, length);
    if (done != length) {
        *pValue = 0;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to kest-block int: ret = %d(total should be %d), errno=%m",
                 done, length);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    uint32_t value = 0;
    for (int i = 0; i < length; ++i) {
        // Bytes 01 02 with length 2 give 1, then 1 * 256 + 2 = 258.
        value = value << 8 | bytes[i];
    }
    *pValue = value;
    return 0;
}
