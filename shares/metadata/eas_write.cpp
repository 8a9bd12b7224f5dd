/*
 * Writes one attribute into a locked stream. Append or Replace first builds the whole new data
 * area in memory and updates the table, with the written attribute last. KESTEASWrite then moves
 * the resource fork to its new place, writes the header and table, writes the values after them
 * and flushes.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eas_layout.h"
#include "file_io.h"
#include "qlib_err.h"

namespace {

using namespace kest::shares::eas;

// Offsets and lengths are 32-bit fields in the file, so sums are made in 64 bits and compared with
// this.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Appends a new attribute to the table and builds the data area with its
// value: the existing values, offset zero bytes, the value.
int Append(KEST_EAS_HANDLE *handle, const char *name, const void *value, uint32_t length,
           uint32_t offset, std::vector<uint8_t> &data)
{
    KEST_EAS_HEADER &h = handle->header;
    uint32_t nameLength = static_cast<uint32_t>(strlen(name)) + 1;
    // The name length includes the NUL: a name of 6 characters counts 7, and its entry takes 11 +
    // 7 = 18 bytes, rounded up to 20.
    uint32_t size = EntrySize(nameLength);
    uint64_t grown = uint64_t{h.dataLength} + offset + length;
    if (h.attrCount == UINT16_MAX || uint64_t{h.dataStart} + size + grown > kMax32) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);  // beyond what the layout's fields hold
        return -1;
    }
    // This may move the table, so the reference to the new slot is taken only afterwards.
    if (h.attrCount >= handle->capacity && KESTEASAllocEntry(handle, 0) != 0) {
        return -1;
    }
    if (!Resize(data, static_cast<size_t>(grown))) {
        return -1;
    }
    // The old values are read while the data start still describes the file as it is.
    if (!ReadAt(handle->fd, data.data(), h.dataLength, h.dataStart)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    KEST_EAS_ENTRY &entry = handle->pEntries[h.attrCount];
    // Copied before any offset changes, so that running out of memory leaves the entries as they
    // were. FreeTable frees the copy.
    entry.szName = strdup(name);
    if (entry.szName == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The table grows by one entry: every value moves up by its size.
    for (int i = 0; i < h.attrCount; ++i) {
        handle->pEntries[i].offset += size;
    }
    // With data start 200, 16 bytes of data and an entry of 20, the old values move to 220 and the
    // new one starts at 236.
    entry.offset = h.dataStart + size + h.dataLength;
    entry.length = offset + length;
    entry.flags = 0;
    entry.nameLength = static_cast<uint8_t>(nameLength);
    if (length > 0) {
        memcpy(data.data() + h.dataLength + offset, value, length);
    }
    h.attrCount = static_cast<uint16_t>(h.attrCount + 1);
    h.dataStart += size;
    h.dataLength = static_cast<uint32_t>(grown);
    return 0;
}

// Moves an existing attribute to the end and writes the value into it,
// growing it when the write reaches past its end.
int Replace(KEST_EAS_HANDLE *handle, int index, const void *value, uint32_t length, uint32_t offset,
            std::vector<uint8_t> &data)
{
    KEST_EAS_HEADER &h = handle->header;
    const KEST_EAS_ENTRY &old = handle->pEntries[index];
    uint64_t end = uint64_t{offset} + length;
    // Worked out before KESTEASUpdateEntry, which may put another entry in the slot old refers to.
    // Writing 5 bytes at offset 8 into a value of 10 grows it by 3; a write that ends earlier
    // keeps the remaining bytes, so a value doesn't shrink.
    uint64_t growth = end > old.length ? end - old.length : 0;
    if (uint64_t{h.dataStart} + h.dataLength + growth > kMax32) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The extra byte keeps the buffer from being null when there is no data, as KESTEASUpdateEntry
    // refuses a null buffer.
    if (!Resize(data, size_t{h.dataLength} + 1)) {
        return -1;
    }
    if (KESTEASUpdateEntry(handle, index, data.data(), static_cast<uint32_t>(data.size())) != 0) {
        return -1;
    }
    KEST_EAS_ENTRY &entry = handle->pEntries[h.attrCount - 1];
    if (!Resize(data, size_t{h.dataLength} + static_cast<size_t>(growth))) {  // new bytes are zero
        return -1;
    }
    entry.length += static_cast<uint32_t>(growth);
    h.dataLength += static_cast<uint32_t>(growth);
    if (length > 0) {
        memcpy(data.data() + (entry.offset - h.dataStart) + offset, value, length);
    }
    return 0;
}

}  // namespace

// Returns cbValue on success, so 0 is a success for an empty value and only a negative result is a
// failure.
int KESTEASWrite(KEST_EAS_HANDLE *pHandle, const char *szName, const void *pValue, int cbValue,
                 int offset, int flags)
{
    if (pHandle == nullptr || szName == nullptr || cbValue < 0 || offset < 0 ||
        (pValue == nullptr && cbValue != 0) || szName[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strlen(szName) > KEST_EAS_NAME_MAX) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);  // the name length is one byte
        return -1;
    }
    if (pHandle->lockState != KEST_EAS_LOCK_WRITE) {
        QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        return -1;
    }
    uint32_t length = static_cast<uint32_t>(cbValue);
    uint32_t at = static_cast<uint32_t>(offset);
    std::vector<uint8_t> data;
    int index = KESTEASSearch(pHandle, szName);
    if (index < 0) {
        // Only a missing name may lead to Append; another failure of the search ends the call.
        if (QLIBCErrGet() != QLIB_ERR_NOT_FOUND) {
            return -1;
        }
        if (flags & KEST_EAS_WRITE_EXISTING) {
            errno = ENOENT;
            return -1;
        }
        if (Append(pHandle, szName, pValue, length, at, data) != 0) {
            return -1;
        }
    } else if (!(flags & KEST_EAS_WRITE_REPLACE)) {
        // Without the replace flag an existing value is left alone: an empty write counts as done,
        // any other fails with EEXIST.
        if (cbValue == 0) {
            return 0;
        }
        errno = EEXIST;
        return -1;
    } else if (Replace(pHandle, index, pValue, length, at, data) != 0) {
        return -1;
    }

    KEST_EAS_HEADER &h = pHandle->header;
    uint32_t forkAt = 0;
    uint32_t forkLength = 0;
    // The order matters. The descriptors still give the fork's old place until KESTEASWriteHeader
    // updates them, and the fork must be moved before a longer table and data overwrite its start.
    if (KESTEASGetRForkPos(pHandle, &forkAt, &forkLength) != 0 ||
        KESTEASMoveRFork(pHandle, h.dataStart + h.dataLength, forkAt, forkLength) != 0 ||
        KESTEASWriteHeader(pHandle) != 0) {
        return -1;
    }
    // No seek is needed: KESTEASWriteHeader leaves the file position at the end of the table,
    // which is the data start.
    if (!kest::core::WriteAll(pHandle->fd, data.data(), h.dataLength)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    if (KESTEASFlush(pHandle) != 0) {
        return -1;
    }
    return cbValue;
}
