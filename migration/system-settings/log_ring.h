#ifndef KEST_MIGRATION_LOG_RING_H
#define KEST_MIGRATION_LOG_RING_H

// The binary ring logs of older firmware: a 16-byte header whose words at 8
// and 12 are the offsets of the oldest record and of the next one to be
// written, then records of a 16-bit length (counting itself) and a body.
// All integers are little-endian.

#include <cstdint>
#include <cstdio>

namespace kest::migration {

// The unsigned number of `width` bytes at `at`.
uint32_t LittleEndian(const unsigned char *at, int width);
// The ring's start and end offsets from its header, read from the start of
// the file: false (logged with the name) when either lies outside the ring.
bool RingOffsets(FILE *in, const char *name, long &start, long &end);
// Writes the text line of every record, oldest first, one record at a time.
void RingConvert(FILE *in, FILE *out, long start, long end);

}  // namespace kest::migration

#endif
