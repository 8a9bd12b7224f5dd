/*
 * Encodes each three bytes as four characters and pads a short last group with '='. The output is
 * zeroed beforehand, which ends the text wherever the loop stops. Output cut short for lack of
 * room still returns 1, so callers must size the buffer themselves.
 */
#include <cstring>

#include "base64_alphabet.h"
#include "qlib_base64.h"

using kest::core::kBase64Alphabet;

int KESTEncodingBase64Encode(const void *data, size_t length, char *out, size_t size, int stopAtNul)
{
    if (data == nullptr || out == nullptr) {
        return 0;
    }
    memset(out, 0, size);
    const auto *in = static_cast<const unsigned char *>(data);
    size_t pos = 0;
    for (size_t i = 0; i < length; i += 3) {
        // A group goes in only whole and with room left for the terminator.
        if (size < 5 || pos > size - 5) {
            break;
        }
        // Only a group's first byte is tested: 'A', 0, 'B' is encoded whole, as "QQBC".
        if (stopAtNul && in[i] == 0) {
            break;
        }
        unsigned b0 = in[i];
        unsigned b1 = i + 1 < length ? in[i + 1] : 0;
        unsigned b2 = i + 2 < length ? in[i + 2] : 0;
        out[pos] = kBase64Alphabet[b0 >> 2];
        out[pos + 1] = kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[pos + 2] = i + 1 < length ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
        out[pos + 3] = i + 2 < length ? kBase64Alphabet[b2 & 0x3F] : '=';
        pos += 4;
    }
    return 1;
}
