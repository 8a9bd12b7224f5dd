#ifndef KEST_SHARES_EAS_LAYOUT_H
#define KEST_SHARES_EAS_LAYOUT_H

// What the stream-file operations share: the big-endian fields, the fresh
// header and the reading of the header.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kest_eas.h"

namespace kest::shares::eas {

constexpr uint32_t kFinderInfoOffset = 50;
constexpr uint32_t kPadOffset = 82;        // pad, then the attribute header
constexpr uint32_t kEntryHeaderSize = 11;  // offset, length, flags, name length
constexpr uint32_t kChunk = 16384;         // resource-fork moves
constexpr int kTableGrowth = 5;

inline uint32_t Get32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t Get16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void Put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void Put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Bytes an entry of this name length takes in the table: 11 + name length,
// rounded up to a multiple of 4.
inline uint32_t EntrySize(uint32_t nameLength)
{
    return (nameLength + 14) & ~3u;
}

// The header of a stream that has nothing yet.
void FreshHeader(KEST_EAS_HEADER *header);

// Reads and converts the header of a non-empty stream of fileSize bytes,
// refusing one that is not of two descriptors with one Finder info, or that
// puts the resource fork, the table or the values outside the file: 0, or
// -1 with QLIB_ERR_READ_FAILED.
int ReadHeader(KEST_EAS_HANDLE *handle, uint64_t fileSize);

// Frees the names of every slot of the table, and the table.
void FreeTable(KEST_EAS_HANDLE *handle);

// Resizes a buffer (new bytes zero): false with QLIB_ERR_OUT_OF_MEMORY when memory runs out.
bool Resize(std::vector<uint8_t> &buffer, size_t size);

// pread of exactly count bytes: false otherwise.
bool ReadAt(int fd, void *buffer, size_t count, uint64_t offset);

}  // namespace kest::shares::eas

#endif
