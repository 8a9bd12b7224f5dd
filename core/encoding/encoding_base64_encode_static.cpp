/*
 * Encodes into one static buffer, which the next call overwrites; data too long for it is cut at a
 * whole group.
 */
#include "qlib_base64.h"

char *KESTEncodingBase64EncodeStatic(const void *data, size_t length, int stopAtNul)
{
    static char buffer[KEST_BASE64_STATIC_SIZE];
    if (data == nullptr) {
        return nullptr;
    }
    KESTEncodingBase64Encode(data, length, buffer, sizeof buffer, stopAtNul);
    return buffer;
}
