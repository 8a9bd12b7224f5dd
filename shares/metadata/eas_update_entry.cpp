/*
 * Makes one attribute the last, both in the table and in a copy of the data area read into
 * pBuffer. The file is not written, so the caller must write the table and the data afterwards.
 */
#include "eas_layout.h"
#include "qlib_err.h"

int KESTEASUpdateEntry(KEST_EAS_HANDLE *pHandle, int index, uint8_t *pBuffer, uint32_t cbBuffer)
{
    using kest::shares::eas::ReadAt;
    if (pHandle == nullptr || pBuffer == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_EAS_HEADER &h = pHandle->header;
    int count = h.attrCount;
    if (index < 0 || index >= count) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (cbBuffer < h.dataLength) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    KEST_EAS_ENTRY moved = pHandle->pEntries[index];
    // The data area in the new order: the values before it, those after it,
    // then its own.
    uint32_t before = moved.offset - h.dataStart;
    // For values of 4, 6 and 5 bytes and index 1, before is 4 and after is 5: the third value's
    // offset drops by 6, and the moved one starts 9 bytes into the data.
    uint32_t after = h.dataLength - before - moved.length;
    // All reads come before the table changes, so a failed one leaves the table as it was.
    if (!ReadAt(pHandle->fd, pBuffer, before, h.dataStart) ||
        !ReadAt(pHandle->fd, pBuffer + before, after, uint64_t{moved.offset} + moved.length) ||
        !ReadAt(pHandle->fd, pBuffer + before + after, moved.length, moved.offset)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    for (int i = index; i + 1 < count; ++i) {
        pHandle->pEntries[i] = pHandle->pEntries[i + 1];
        pHandle->pEntries[i].offset -= moved.length;
    }
    moved.offset = h.dataStart + before + after;
    pHandle->pEntries[count - 1] = moved;
    return 0;
}
