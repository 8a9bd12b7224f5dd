/*
 * Copies the attributes of one EAS handle into another. The handle opened on srcFd supplies names,
 * offsets and lengths, the values are read straight from srcFd, and KESTEASWrite stores them
 * through the handle on dstFd. An entry that fails is counted and skipped, so the rest are still
 * tried.
 */
#include <vector>

#include "eas_layout.h"
#include "qlib_err.h"

int KESTEASWriteToFd(int srcFd, int dstFd)
{
    using namespace kest::shares::eas;
    if (srcFd < 0 || dstFd < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_EAS_HANDLE *src = KESTEASOpen(srcFd, KEST_EAS_LOCK_READ);
    if (src == nullptr) {
        return -1;
    }
    KEST_EAS_HANDLE *dst = KESTEASOpen(dstFd, KEST_EAS_LOCK_WRITE);
    if (dst == nullptr) {
        KESTEASClose(src);
        return -1;
    }
    // Failures count down from -1; an untouched -1 means all were copied.
    int result = -1;
    std::vector<uint8_t> value(1024);
    for (int i = 0; i < src->header.attrCount; ++i) {
        const KEST_EAS_ENTRY &entry = src->pEntries[i];
        if (entry.length > value.size() && !Resize(value, entry.length)) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            --result;
            continue;
        }
        if (!ReadAt(srcFd, value.data(), entry.length, entry.offset)) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            --result;
            continue;
        }
        if (KESTEASWrite(dst, entry.szName, value.data(), static_cast<int>(entry.length), 0, 0) <
            0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            --result;
        }
    }
    KESTEASClose(dst);
    KESTEASClose(src);
    // One failed entry returns -2 and two return -3; -1 means that the copy never began.
    return result == -1 ? 0 : result;
}
