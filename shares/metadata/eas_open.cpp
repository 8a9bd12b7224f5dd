/*
 * Turns an open descriptor into a handle: it locks the file, reads the header or makes a fresh
 * one, sizes the table and loads the entries with their names. The values stay in the file. The
 * lock comes first, so that a process that honours it can't change the file between these reads. A
 * step that fails undoes the earlier ones and gives null.
 */
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "eas_layout.h"
#include "qlib_err.h"

namespace {

using namespace kest::shares::eas;

// Reads the table of a stream whose header was read: every entry inside the
// table, with a name, and the values one after the other from data start,
// all inside the file. 0, or -1 with the code set.
int ReadTable(KEST_EAS_HANDLE *handle)
{
    const KEST_EAS_HEADER &h = handle->header;
    uint64_t position = KEST_EAS_HEADER_SIZE;
    uint64_t valueAt = h.dataStart;
    for (int i = 0; i < h.attrCount; ++i) {
        KEST_EAS_ENTRY &entry = handle->pEntries[i];
        uint8_t raw[kEntryHeaderSize];
        // The fixed part of an entry must end before the data start, or bytes of a value would be
        // read as an entry.
        if (position + kEntryHeaderSize > h.dataStart ||
            !ReadAt(handle->fd, raw, sizeof raw, position)) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return -1;
        }
        entry.offset = Get32(raw);
        entry.length = Get32(raw + 4);
        entry.flags = Get16(raw + 8);
        entry.nameLength = raw[10];
        uint32_t size = EntrySize(entry.nameLength);
        // The name length counts the final NUL, so 2 is the shortest. With data start 200 and
        // values of 10 and 6 bytes, the offsets must be 200 and 210, and the data length 16.
        if (entry.nameLength < 2 || position + size > h.dataStart || entry.offset != valueAt) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return -1;
        }
        // Stored in the slot at once, so that FreeTable finds it if a later step fails. The extra
        // byte ends the name even when the file's copy has no NUL.
        entry.szName = static_cast<char *>(malloc(entry.nameLength + 1u));
        if (entry.szName == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        if (!ReadAt(handle->fd, entry.szName, entry.nameLength, position + kEntryHeaderSize)) {
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            return -1;
        }
        entry.szName[entry.nameLength] = '\0';
        position += size;
        valueAt += entry.length;
    }
    // The writer puts the values right after the table and relies on it.
    if (position != h.dataStart || valueAt != uint64_t{h.dataStart} + h.dataLength) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

// The handle borrows fd: the caller keeps it open until KESTEASClose and closes it afterwards.
KEST_EAS_HANDLE *KESTEASOpen(int fd, int lockMode)
{
    if (fd < 0 || (lockMode != KEST_EAS_LOCK_READ && lockMode != KEST_EAS_LOCK_WRITE)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    auto *handle = static_cast<KEST_EAS_HANDLE *>(calloc(1, sizeof(KEST_EAS_HANDLE)));
    if (handle == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    handle->fd = fd;
    handle->lockState = KEST_EAS_LOCK_NONE;
    if (KESTEASLockSet(handle, lockMode) != 0) {
        free(handle);
        return nullptr;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    int rc = 0;
    if (size < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        rc = -1;
    } else if (size == 0) {
        FreshHeader(&handle->header);
    } else {
        rc = ReadHeader(handle, static_cast<uint64_t>(size));
    }
    // A count of 0 still gives kTableGrowth spare slots; otherwise the table has exactly one slot
    // for each attribute.
    if (rc == 0) {
        rc = KESTEASAllocEntry(handle, handle->header.attrCount);
    }
    if (rc == 0) {
        rc = ReadTable(handle);
    }
    // The unlock needs the handle, so the handle is freed last.
    if (rc != 0) {
        FreeTable(handle);
        KESTEASLockSet(handle, KEST_EAS_LOCK_NONE);
        free(handle);
        return nullptr;
    }
    return handle;
}
