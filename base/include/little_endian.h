#ifndef KEST_BASE_LITTLE_ENDIAN_H
#define KEST_BASE_LITTLE_ENDIAN_H

// Integers laid out little-endian, byte by byte: the same file on every
// target, whatever the host's order.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kest::base {

inline void PutLe(unsigned char *at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline void AppendLe(std::string &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

inline uint64_t GetLe(const unsigned char *at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    return value;
}

// The integer at `at` of the text, moving `at` past it: false when the text
// ends before it.
inline bool TakeLe(const std::string &in, size_t &at, int bytes, uint64_t &value)
{
    if (at > in.size() || in.size() - at < static_cast<size_t>(bytes)) {
        return false;
    }
    value = GetLe(reinterpret_cast<const unsigned char *>(in.data()) + at, bytes);
    at += static_cast<size_t>(bytes);
    return true;
}

}  // namespace kest::base

#endif
