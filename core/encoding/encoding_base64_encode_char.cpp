/*
 * Gives the Base64 character for the low six bits of value, so 64 wraps round to 'A'.
 */
#include "base64_alphabet.h"
#include "qlib_base64.h"

char KESTEncodingBase64EncodeChar(int value)
{
    return kest::core::kBase64Alphabet[value & 0x3F];
}
