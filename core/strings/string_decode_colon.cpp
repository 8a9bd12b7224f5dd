/*
 * Undoes an escaping in which ";," stands for ':' and ";;" for ';'. Decoding never lengthens the
 * text, so checking size against the encoded length is enough. The decoded length is returned,
 * without the terminator.
 */
#include <cstring>
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_str.h"

int QLIBCStrDecodeColon(const char *text, char *out, int size)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(NULL != out, 0, -1);
    QLIB_ARG_CHECK(text != out, 0, -1);
    size_t length = strlen(text);
    if (size < 0 || static_cast<size_t>(size) < length + 1) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    try {
        std::string decoded;
        for (size_t i = 0; i < length; ++i) {
            // A ';' at the very end sees the terminator as its next character and ends the text
            // too. "a;,b;x" gives "a:b" and 3.
            if (text[i] != ';') {
                decoded += text[i];
            } else if (text[i + 1] == ',') {
                decoded += ':';
                ++i;
            } else if (text[i + 1] == ';') {
                decoded += ';';
                ++i;
            } else {
                break;  // not an escape: the text ends here
            }
        }
        memcpy(out, decoded.c_str(), decoded.size() + 1);
        return static_cast<int>(decoded.size());
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
