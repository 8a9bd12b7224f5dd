/*
 * Reads an array's size in bytes; the output is zeroed before the query, and a failed query gets
 * its error state from MdCallFailed.
 */
#include <cerrno>

#include "kest_raid.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "md_driver.h"

int KESTRaidIoctlSize(int fd, uint64_t *pBytes)
{
    if (pBytes == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pBytes = 0;
    if (PlatMdSizeGet(fd, pBytes) != 0) {
        return kest::storage::MdCallFailed(errno, "raid status", QLIB_SOURCE_FILE, __LINE__);
    }
    return 0;
}
