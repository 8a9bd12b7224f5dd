#ifndef KEST_SHARES_SHARE_VALUE_H
#define KEST_SHARES_SHARE_VALUE_H

// The stored form of a share record: 32-bit little-endian words, whatever
// the host.
//
//   0   reserved (0)         28  access type       44  value length (record size + 4)
//   4   name offset          32  browseable        48  record size
//   8   comment offset       36  FTP restrictions  52  key length
//   12  path offset          40  flags             56  the texts, as in the record
//   16  invalid-users offset
//   20  write-list offset
//   24  read-list offset
//
// Offsets count from byte 4, where the record's own 52-byte 32-bit layout
// begins; the value is record size + 4 bytes long.

#include <cstddef>
#include <cstdint>

#include "share-records/share_record.h"

namespace kest::shares::share {

inline constexpr size_t kValueHeader = 4;
inline constexpr size_t kValueTexts = 56;

enum ValueWord : size_t {
    kWordName = 4,
    kWordComment = 8,
    kWordPath = 12,
    kWordInvalidUsers = 16,
    kWordWriteList = 20,
    kWordReadList = 24,
    kWordAccessType = 28,
    kWordBrowseable = 32,
    kWordFtp = 36,
    kWordFlags = 40,
    kWordValueLength = 44,
    kWordRecordSize = 48,
    kWordKeyLength = 52,
};
// The offset words of the texts, in the order of kTextFields.
inline constexpr size_t kTextWords[kTexts] = {kWordReadList, kWordWriteList, kWordInvalidUsers,
                                              kWordPath,     kWordComment,   kWordName};

static_assert(kWordKeyLength + 4 == kValueTexts, "the header is 56 bytes");
static_assert(kValueTexts - kValueHeader == 52, "the 32-bit fixed part is 52 bytes");

inline uint32_t GetWord(const unsigned char *value, size_t at)
{
    return static_cast<uint32_t>(value[at]) | static_cast<uint32_t>(value[at + 1]) << 8 |
           static_cast<uint32_t>(value[at + 2]) << 16 | static_cast<uint32_t>(value[at + 3]) << 24;
}

inline void PutWord(unsigned char *value, size_t at, uint32_t word)
{
    for (size_t i = 0; i < 4; ++i) {
        value[at + i] = static_cast<unsigned char>(word >> (8 * i));
    }
}

}  // namespace kest::shares::share

#endif
