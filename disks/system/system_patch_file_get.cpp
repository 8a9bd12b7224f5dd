/*
 * Copies a fixed table of file names, in equal slots, to the caller's buffer; the copy stops at
 * the buffer's end, while the count is that of the whole table.
 */
#include <algorithm>
#include <cstring>

#include "kest_system.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Zero padding fills each slot after its name.
const char kPatchFiles[KEST_SYSTEM_PATCH_FILE_COUNT][KEST_SYSTEM_PATCH_FILE_SLOT] = {
    "zImage",
    "rd.bin",
    "updater",
    "VERSION",
};
static_assert(sizeof kPatchFiles == 256, "patch-file table layout");

}  // namespace

int KESTSystemPatchFileGet(char *buf, size_t cbBuf, int *pCount)
{
    if (buf == nullptr || cbBuf == 0 || pCount == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d parameter cannot be NULL");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memcpy(buf, kPatchFiles, std::min(cbBuf, sizeof kPatchFiles));
    *pCount = KEST_SYSTEM_PATCH_FILE_COUNT;
    return 0;
}
