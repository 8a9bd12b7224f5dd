/*
 * Returns 1 when the byte's table value is not negative, else 0.
 */
#include "base64_alphabet.h"
#include "qlib_base64.h"

int KESTEncodingBase64IsValidChar(unsigned char c)
{
    return kest::base64::kValues[c] >= 0 ? 1 : 0;
}
