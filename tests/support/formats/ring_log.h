#ifndef KEST_TESTS_RING_LOG_H
#define KEST_TESTS_RING_LOG_H

// The binary ring logs of older firmware, written from text: a line per
// record, oldest first, of tab-separated fields
//   level, time, event id, user and up to four arguments
// or a line of one of these words:
//   body HEX    a record with this body, byte for byte
//   raw HEX     bytes placed as they are where a record would be (a length
//               field of 1: "raw 0100")
//   wrap N      the oldest N records go to the end of the file, after the
//               newest (the ring has wrapped)
//   stale HEX   the bytes that follow the newest record: between the end and
//               the start of a wrapped ring (default 0000, a length of 0),
//               at the end of the file otherwise (default none)
//   start N     the header's start offset, in place of the records' own
//   end N       the header's end offset, likewise
// "#" begins a comment line. All integers are little-endian.

#include <string>

namespace kest::test {

std::string RingLogFromText(const std::string &text);

}  // namespace kest::test

#endif
