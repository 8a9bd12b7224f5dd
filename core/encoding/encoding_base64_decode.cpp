/*
 * Decodes Base64 in groups of four characters, writing each byte as soon as its bits are complete.
 * It stops at a character outside the alphabet, at misplaced padding or when the output is full;
 * *size then holds the bytes written so far, and 1 is returned only if the whole input was used
 * up.
 */
#include "base64_alphabet.h"
#include "qlib_base64.h"

using kest::core::kBase64Values;

int KESTEncodingBase64Decode(const char *text, size_t length, void *out, size_t *size)
{
    if (text == nullptr || out == nullptr || size == nullptr) {
        return 0;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    auto *dst = static_cast<unsigned char *>(out);
    const size_t capacity = *size;
    size_t written = 0;
    size_t left = length;

    while (left > 1) {
        const size_t have = left < 4 ? left : 4;
        const bool lastFullGroup = left == 4;
        const int v0 = kBase64Values[in[0]];
        const int v1 = kBase64Values[in[1]];
        // written never exceeds capacity, so the subtraction cannot wrap.
        if (v0 < 0 || v1 < 0 || capacity - written < 1) {
            break;
        }
        dst[written++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        // A short tail is decoded but still counts as incomplete: "QQ" writes 'A' and returns 0,
        // while "QQ==" writes 'A' and returns 1.
        if (have == 2) {
            break;
        }
        if (in[2] == '=') {
            // lastFullGroup is tested first, so in[3] is not read when only three characters
            // remain.
            if (!(lastFullGroup && in[3] == '=')) {
                break;
            }
        } else {
            const int v2 = kBase64Values[in[2]];
            if (v2 < 0 || capacity - written < 1) {
                break;
            }
            dst[written++] = static_cast<unsigned char>(((v1 << 4) | (v2 >> 2)) & 0xFF);
            if (have == 3) {
                break;
            }
            if (in[3] == '=') {
                if (!lastFullGroup) {
                    break;
                }
            } else {
                const int v3 = kBase64Values[in[3]];
                if (v3 < 0 || capacity - written < 1) {
                    break;
                }
                dst[written++] = static_cast<unsigned char>(((v2 << 6) | v3) & 0xFF);
            }
        }
        in += 4;
        left -= 4;
    }
    *size = written;
    return left == 0 ? 1 : 0;
}
