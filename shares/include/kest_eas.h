#ifndef KEST_SHARES_EAS_H
#define KEST_SHARES_EAS_H

// Extended-attribute stream files: the named attributes, Finder info and
// resource fork of a file, kept beside it in an AppleDouble version 2 file
// with an "ATTR" block (the same layout serves the "._" sidecars of FAT and
// NTFS volumes). Every field on disk is big-endian:
//
//   0 magic 0x00051607, 4 version 0x00020000, 8 filler (16 bytes), 24 entry
//   count (2), 26 and 38 two descriptors {id, offset, length}: Finder info
//   (id 9, at 50, up to the end of the attribute values) and resource fork
//   (id 2, at the end of the values); 50 Finder info (32 bytes), 82 pad,
//   84 "ATTR", 88 debug tag, 92 total size, 96 data start, 100 data length,
//   104 reserved (12 bytes), 116 flags, 118 attribute count; from 120 the
//   attribute entries {value offset u32, value length u32, flags u16, name
//   length u8 (with the NUL), name} each padded to a multiple of 4; from data
//   start the values, in table order without gaps; then the resource fork.
//   A Finder-info length of exactly 32 means a file without attributes.
//
// A handle holds one open stream under an fcntl record lock of the whole
// file (never waiting: a conflicting lock of another process is QLIB_ERR_LOCK_FAILED).
// The caller opens and closes the descriptor; the handle never closes it.
// Stream files come from clients: an open refuses (QLIB_ERR_READ_FAILED) a header or table
// that does not describe the file it is in, before reading past it.

#include <stdint.h>

#include "qlib_defs.h"

#define KEST_EAS_MAGIC 0x00051607u
#define KEST_EAS_VERSION 0x00020000u
#define KEST_EAS_ATTR_MAGIC 0x41545452u  // "ATTR"
#define KEST_EAS_ID_RFORK 2u
#define KEST_EAS_ID_FINDER_INFO 9u
#define KEST_EAS_HEADER_SIZE 120u
#define KEST_EAS_FINDER_INFO_SIZE 32u
#define KEST_EAS_NAME_MAX 254  // bytes of a name without its NUL

// Lock modes.
#define KEST_EAS_LOCK_READ 0
#define KEST_EAS_LOCK_WRITE 1
#define KEST_EAS_LOCK_NONE 2

// Flags of KESTEASWrite.
#define KEST_EAS_WRITE_REPLACE 0x1   // an existing attribute may be replaced
#define KEST_EAS_WRITE_EXISTING 0x2  // the attribute must exist already

typedef struct KEST_EAS_DESCRIPTOR {
    uint32_t id;
    uint32_t offset;
    uint32_t length;
} KEST_EAS_DESCRIPTOR;

// The 120 header bytes in host byte order, field by field.
typedef struct KEST_EAS_HEADER {
    uint32_t magic;
    uint32_t version;
    uint8_t filler[16];
    uint16_t entryCount;
    KEST_EAS_DESCRIPTOR descriptors[2];
    uint8_t finderInfo[32];
    uint8_t pad[2];
    uint32_t attrMagic;
    uint32_t debugTag;
    uint32_t totalSize;   // data start + data length: where the resource fork begins
    uint32_t dataStart;   // offset of the first value
    uint32_t dataLength;  // sum of the value lengths
    uint8_t reserved[12];
    uint16_t flags;
    uint16_t attrCount;
} KEST_EAS_HEADER;

// One attribute; its first four fields are those of the entry on disk.
typedef struct KEST_EAS_ENTRY {
    uint32_t offset;  // of the value, from the start of the file
    uint32_t length;
    uint16_t flags;
    uint8_t nameLength;  // with the NUL
    char *szName;        // owned by the entry
} KEST_EAS_ENTRY;

typedef struct KEST_EAS_HANDLE {
    KEST_EAS_HEADER header;
    KEST_EAS_ENTRY *pEntries;  // owned by the handle
    int fd;                    // owned by the caller
    int capacity;              // entries allocated
    int lockState;             // KEST_EAS_LOCK_*
} KEST_EAS_HANDLE;

QLIB_BEGIN_DECLS

// Takes the lock of the mode (read or write), then reads the header and the
// table, or prepares a fresh header for an empty file (nothing is written
// before the first attribute). Null on failure.
KEST_EAS_HANDLE *KESTEASOpen(int fd, int lockMode);
// Frees the handle and releases its lock: 0, or -1 when the release failed
// (the handle is freed all the same).
int KESTEASClose(KEST_EAS_HANDLE *pHandle);
// Read, write or no lock (KEST_EAS_LOCK_*): 0, or -1 with QLIB_ERR_LOCK_FAILED.
int KESTEASLockSet(KEST_EAS_HANDLE *pHandle, int mode);

// Writes cbValue bytes at offset inside the value of the attribute (earlier
// bytes of a new value are zero; a value never shrinks), moves the resource
// fork behind the values and rewrites header, table and values, synced. The
// value length on success; -1 with errno EEXIST when the attribute exists
// and KEST_EAS_WRITE_REPLACE is not given (but 0, changing nothing, for an
// empty write), with errno ENOENT when it is missing and
// KEST_EAS_WRITE_EXISTING is given, or with the code set. A name over
// KEST_EAS_NAME_MAX bytes is QLIB_ERR_PATH_TOO_LONG. After another failure the handle may
// no longer describe the file: close it.
int KESTEASWrite(KEST_EAS_HANDLE *pHandle, const char *szName, const void *pValue, int cbValue,
                 int offset, int flags);
// Writes the header and the table: 0 or -1.
int KESTEASWriteHeader(KEST_EAS_HANDLE *pHandle);
// Attributes of a stream (0 for an empty file) under a read lock taken and
// released here, or -1.
int KESTEASGetAttrCount(int fd);
// Copies every attribute of one stream into another, never replacing one:
// 0 when all were copied, -(1 + the number that failed), or -1 when a stream
// cannot be opened.
int KESTEASWriteToFd(int srcFd, int dstFd);

// The index of the attribute (exact name; the last of equal names), or -1
// with QLIB_ERR_NOT_FOUND.
int KESTEASSearch(const KEST_EAS_HANDLE *pHandle, const char *szName);
// The index (0 or 1) of the Finder-info descriptor, or -1 with QLIB_ERR_READ_FAILED.
int KESTEASGetFinderInfoIndex(const KEST_EAS_HANDLE *pHandle);
// Grows the table by n zeroed entries (5 when n is 0): 0 or -1.
int KESTEASAllocEntry(KEST_EAS_HANDLE *pHandle, int n);
// fsync: 0, or -1 with QLIB_ERR_OPERATION_FAILED.
int KESTEASFlush(KEST_EAS_HANDLE *pHandle);
// Moves attribute index to the end of the table and reads the data area in
// the new order into the buffer (at least data length bytes): 0 or -1.
int KESTEASUpdateEntry(KEST_EAS_HANDLE *pHandle, int index, uint8_t *pBuffer, uint32_t cbBuffer);
// Where the resource fork is now and how long it is: 0 or -1.
int KESTEASGetRForkPos(const KEST_EAS_HANDLE *pHandle, uint32_t *pOffset, uint32_t *pLength);
// Moves the fork's bytes inside the file: 0 or -1.
int KESTEASMoveRFork(KEST_EAS_HANDLE *pHandle, uint32_t newOffset, uint32_t oldOffset,
                     uint32_t length);
// The move itself, in 16 KiB chunks (from the end when backwards is set):
// 0, -5 for a failed read or write, -9 when the disk is full, -13 for EIO.
int EASMoveRFork(int fd, uint32_t length, uint32_t newOffset, uint32_t oldOffset, int backwards);

QLIB_END_DECLS

#endif
