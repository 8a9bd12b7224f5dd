/*
 * Encodes at most length bytes into the shared static buffer, stopping at a group that starts with
 * NUL.
 */
#include "qlib_base64.h"

char *KESTEncodingBase64EncodeString(const char *text, size_t length)
{
    return KESTEncodingBase64EncodeStatic(text, length, 1);
}
