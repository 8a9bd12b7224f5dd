/*
 * Reads the kernel's array description through an md descriptor; on failure errno goes straight to
 * MdCallFailed, before another call can change it.
 */
#include <cerrno>

#include "kest_raid.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "md_driver.h"

int KESTRaidIoctlInfo(int fd, struct mdu_array_info_s *pArrayInfo)
{
    if (pArrayInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (PlatMdArrayInfoGet(fd, pArrayInfo) != 0) {
        return kest::storage::MdCallFailed(errno, "raid status", QLIB_SOURCE_FILE, __LINE__);
    }
    return 0;
}
