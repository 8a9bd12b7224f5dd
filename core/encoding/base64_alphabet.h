/*
 * Holds the Base64 alphabet and the reverse table, derived from it at compile time so that the two
 * cannot disagree.
 */
#ifndef KEST_CORE_BASE64_ALPHABET_H
#define KEST_CORE_BASE64_ALPHABET_H

#include <array>

namespace kest::core {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of every byte, -1 outside the alphabet.
inline constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> values{};
    // Zero cannot mark an absent byte, being the value of 'A'; '=' stays -1 too.
    for (auto &v : values) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
    return values;
}();

}  // namespace kest::core

#endif
