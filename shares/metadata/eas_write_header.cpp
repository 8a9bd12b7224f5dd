/*
 * Writes the header and the attribute table from the start of the file in big-endian form. It
 * first derives the total size and both descriptors from data start and data length, so these must
 * be final and the fork already moved. Afterwards the file position is at the end of the table,
 * where KESTEASWrite goes on with the values.
 */
#include <cstring>
#include <unistd.h>

#include "eas_layout.h"
#include "file_io.h"
#include "qlib_err.h"

namespace {

using namespace kest::shares::eas;

// Must hold the largest entry: a name length of 255 gives (255 + 14) & ~3 = 268 bytes.
constexpr size_t kEntryBuffer = 1024;

// The offsets mirror those in ReadHeader, so the two must change together.
void Serialize(const KEST_EAS_HEADER &h, uint8_t *raw)
{
    memset(raw, 0, KEST_EAS_HEADER_SIZE);
    Put32(raw, h.magic);
    Put32(raw + 4, h.version);
    memcpy(raw + 8, h.filler, sizeof h.filler);
    Put16(raw + 24, h.entryCount);
    for (int i = 0; i < 2; ++i) {
        uint8_t *d = raw + 26 + 12 * i;
        Put32(d, h.descriptors[i].id);
        Put32(d + 4, h.descriptors[i].offset);
        Put32(d + 8, h.descriptors[i].length);
    }
    memcpy(raw + kFinderInfoOffset, h.finderInfo, sizeof h.finderInfo);
    memcpy(raw + 82, h.pad, sizeof h.pad);
    Put32(raw + 84, h.attrMagic);
    Put32(raw + 88, h.debugTag);
    Put32(raw + 92, h.totalSize);
    Put32(raw + 96, h.dataStart);
    Put32(raw + 100, h.dataLength);
    memcpy(raw + 104, h.reserved, sizeof h.reserved);
    Put16(raw + 116, h.flags);
    Put16(raw + 118, h.attrCount);
}

}  // namespace

int KESTEASWriteHeader(KEST_EAS_HANDLE *pHandle)
{
    int fi = KESTEASGetFinderInfoIndex(pHandle);
    if (fi < 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    KEST_EAS_HEADER &h = pHandle->header;
    // The Finder info goes first, since the lines below treat descriptor 0 as the Finder info and
    // 1 as the fork.
    if (fi == 1) {
        KEST_EAS_DESCRIPTOR finderInfo = h.descriptors[1];
        h.descriptors[1] = h.descriptors[0];
        h.descriptors[0] = finderInfo;
    }
    h.totalSize = h.dataStart + h.dataLength;
    // The Finder info's length takes in the attributes too: with offset 50, data start 200 and 16
    // bytes of data, it is 166 and the fork begins at 216. KESTEASGetRForkPos relies on this sum.
    h.descriptors[0].length = h.totalSize - h.descriptors[0].offset;
    h.descriptors[1].offset = h.totalSize;

    uint8_t raw[KEST_EAS_HEADER_SIZE];
    Serialize(h, raw);
    if (lseek(pHandle->fd, 0, SEEK_SET) != 0 ||
        !kest::core::WriteAll(pHandle->fd, raw, sizeof raw)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    // The table goes out through one small buffer, whole entries at a time.
    uint8_t buffer[kEntryBuffer];
    size_t used = 0;
    // Zeroed so that the padding after each name goes out as zeros.
    memset(buffer, 0, sizeof buffer);
    for (int i = 0; i < h.attrCount; ++i) {
        const KEST_EAS_ENTRY &entry = pHandle->pEntries[i];
        size_t size = EntrySize(entry.nameLength);
        // An entry that doesn't fit sends out what is gathered and starts the buffer again, so no
        // entry is split.
        if (used + size > sizeof buffer) {
            if (!kest::core::WriteAll(pHandle->fd, buffer, used)) {
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                return -1;
            }
            memset(buffer, 0, sizeof buffer);
            used = 0;
        }
        uint8_t *at = buffer + used;
        Put32(at, entry.offset);
        Put32(at + 4, entry.length);
        Put16(at + 8, entry.flags);
        at[10] = entry.nameLength;
        // Exactly the name's bytes (a name read from a client may hold a NUL
        // before its end).
        memcpy(at + kEntryHeaderSize, entry.szName, entry.nameLength);
        used += size;
    }
    // Sends the last, partly filled buffer; without attributes there is nothing to send.
    if (used > 0 && !kest::core::WriteAll(pHandle->fd, buffer, used)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
