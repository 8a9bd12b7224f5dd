/*
 * Fills the header of a handle and holds the helpers for its table, buffers and exact reads. An
 * empty stream gets FreshHeader; for any other, ReadHeader converts the big-endian fields and
 * checks them against the file size before the table is sized from them.
 */
#include "eas_layout.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "qlib_err.h"

namespace kest::shares::eas {

// Data start is the end of the header and the data length is 0, so ReadTable accepts the result as
// an empty table.
void FreshHeader(KEST_EAS_HEADER *header)
{
    memset(header, 0, sizeof *header);
    header->magic = KEST_EAS_MAGIC;
    header->version = KEST_EAS_VERSION;
    memcpy(header->filler, "Mac OS X        ", sizeof header->filler);
    header->entryCount = 2;
    header->descriptors[0] = {KEST_EAS_ID_FINDER_INFO, kFinderInfoOffset,
                              KEST_EAS_FINDER_INFO_SIZE};
    header->descriptors[1] = {KEST_EAS_ID_RFORK, kPadOffset, 0};
    header->attrMagic = KEST_EAS_ATTR_MAGIC;
    header->dataStart = KEST_EAS_HEADER_SIZE;
}

// The fields are stored before they are checked, so after -1 the handle's header must not be used.
int ReadHeader(KEST_EAS_HANDLE *handle, uint64_t fileSize)
{
    KEST_EAS_HEADER &h = handle->header;
    uint8_t raw[KEST_EAS_HEADER_SIZE];
    // Only the first 82 bytes are read here, as a stream without attributes may end there.
    if (!ReadAt(handle->fd, raw, kPadOffset, 0)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    h.magic = Get32(raw);
    h.version = Get32(raw + 4);
    memcpy(h.filler, raw + 8, sizeof h.filler);
    h.entryCount = Get16(raw + 24);
    for (int i = 0; i < 2; ++i) {
        // Each descriptor takes 12 bytes: they start at 26 and 38 and end at 50, where the Finder
        // info begins.
        const uint8_t *d = raw + 26 + 12 * i;
        h.descriptors[i] = {Get32(d), Get32(d + 4), Get32(d + 8)};
    }
    memcpy(h.finderInfo, raw + kFinderInfoOffset, sizeof h.finderInfo);
    // The header has room for two descriptors and nothing else.
    if (h.entryCount != 2) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    int fi = KESTEASGetFinderInfoIndex(handle);
    if (fi < 0) {
        return -1;
    }
    // A write moves the fork's bytes: they must be there.
    const KEST_EAS_DESCRIPTOR &finderInfo = h.descriptors[fi];
    // Summed in 64 bits, since three 32-bit fields could wrap round and pass the check.
    if (uint64_t{finderInfo.offset} + finderInfo.length + h.descriptors[1 - fi].length > fileSize) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // A bare Finder info means that no attribute header follows and byte 82 already belongs to the
    // fork. The fields get the values of a fresh header.
    if (h.descriptors[fi].length == KEST_EAS_FINDER_INFO_SIZE) {
        h.attrMagic = KEST_EAS_ATTR_MAGIC;
        h.dataStart = KEST_EAS_HEADER_SIZE;
        h.dataLength = 0;
        h.attrCount = 0;
        return 0;
    }
    if (!ReadAt(handle->fd, raw + kPadOffset, KEST_EAS_HEADER_SIZE - kPadOffset, kPadOffset)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    memcpy(h.pad, raw + 82, sizeof h.pad);
    h.attrMagic = Get32(raw + 84);
    h.debugTag = Get32(raw + 88);
    h.totalSize = Get32(raw + 92);
    h.dataStart = Get32(raw + 96);
    h.dataLength = Get32(raw + 100);
    memcpy(h.reserved, raw + 104, sizeof h.reserved);
    h.flags = Get16(raw + 116);
    h.attrCount = Get16(raw + 118);
    // The table lies between the header and the values, the values inside
    // the file; every entry takes at least 16 bytes.
    uint64_t tableEnd = uint64_t{KEST_EAS_HEADER_SIZE} + uint64_t{h.attrCount} * EntrySize(2);
    // EntrySize(2) is (2 + 14) & ~3 = 16, so three attributes need a data start at least 48 bytes
    // past the header. This also bounds the count by the file size before KESTEASOpen allocates
    // that many slots.
    if (h.dataStart < tableEnd || uint64_t{h.dataStart} + h.dataLength > fileSize) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

// Runs to the capacity, not the attribute count, because a load that failed midway leaves names in
// some slots and null in the others. The reset makes a second call harmless.
void FreeTable(KEST_EAS_HANDLE *handle)
{
    if (handle->pEntries != nullptr) {
        for (int i = 0; i < handle->capacity; ++i) {
            free(handle->pEntries[i].szName);
        }
        free(handle->pEntries);
    }
    handle->pEntries = nullptr;
    handle->capacity = 0;
}

bool Resize(std::vector<uint8_t> &buffer, size_t size)
{
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
}

// The end of the file before count bytes is a failure, and a count of 0 succeeds without reading.
// The descriptor's own position is not moved.
bool ReadAt(int fd, void *buffer, size_t count, uint64_t offset)
{
    auto *at = static_cast<uint8_t *>(buffer);
    while (count > 0) {
        ssize_t got = pread(fd, at, count, static_cast<off_t>(offset));
        if (got <= 0) {
            return false;
        }
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace kest::shares::eas
