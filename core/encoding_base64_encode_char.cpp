/*
 * Masks value to six bits, so that any int gives an index from 0 to 63.
 */
#include "base64_alphabet.h"
#include "qlib_base64.h"

char KESTEncodingBase64EncodeChar(int value)
{
    return kest::base64::kAlphabet[value & 0x3F];
}
