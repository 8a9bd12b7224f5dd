/*
 * Reads the error_handle key of a chip's info file: the return value tells whether it could be
 * read, pInError what it says.
 */
#include "ebox_info_file.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxHostInfoErrorProcessGet(KEST_EBOX_HANDLE *pHandle, int *pInError)
{
    if (pHandle == nullptr || pInError == nullptr) {
        return 0;
    }
    *pInError = 0;
    char value[256];
    if (!ebox::InfoKey(pHandle, ebox::kKeyErrorHandle, value, sizeof value)) {
        return 0;
    }
    // Only the start is compared, so text after "no" or "yes" does not matter.
    if (strncmp(value, "no", 2) == 0) {
        return 1;
    }
    if (strncmp(value, "yes", 3) == 0) {
        *pInError = 1;
        return 1;
    }
    QLIB_LOG(LOG_ERR, "%s:%d value of [%s] is [%s]. Not right", ebox::kKeyErrorHandle, value);
    return 0;
}
