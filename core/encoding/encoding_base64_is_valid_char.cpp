/*
 * Returns 1 for a byte of the Base64 alphabet, else 0; the padding '=' gives 0.
 */
#include "base64_alphabet.h"
#include "qlib_base64.h"

int KESTEncodingBase64IsValidChar(unsigned char c)
{
    return kest::core::kBase64Values[c] >= 0 ? 1 : 0;
}
