#ifndef KEST_CORE_LIST_DB_FORM_H
#define KEST_CORE_LIST_DB_FORM_H

// The stored form of a string list: the block as it is, its header words and
// item offsets little-endian on every host.

#include <cstddef>
#include <cstdint>

#include "qlib_szlist.h"

namespace kest::core {

inline constexpr size_t kHeaderWords = sizeof(QLIBSZLIST) / 4;

inline void PutLe32(unsigned char *out, uint32_t v)
{
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t GetLe32(const unsigned char *in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace kest::core

#endif
