/*
 * Splits a line at its first '=' and pushes the trimmed key, then the trimmed value, as two items.
 * " a = b=c " gives "a" and "b=c"; the value may be empty, the key may not.
 */
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"

int QLIBCStrSepPair(const char *line, PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK(NULL != line, 0, -1);
    QLIB_ARG_CHECK(NULL != ppList && NULL != *ppList, 0, -1);

    try {
        std::string key(line);
        size_t equals = key.find('=');
        // Lines without a pair are common (comments, blanks): refused quietly.
        if (equals == std::string::npos) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // Taken before the resize below cuts the value off the key.
        std::string value = key.substr(equals + 1);
        key.resize(equals);
        // The trim works inside the string's buffer, so the string must be told its new length.
        key.resize(QLIBCStrTrimSpace(key.data(), nullptr));
        value.resize(QLIBCStrTrimSpace(value.data(), nullptr));
        if (key.empty()) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (QLIBCSzListPush(ppList, key.c_str()) < 0 ||
            QLIBCSzListPush(ppList, value.c_str()) < 0) {
            return -1;
        }
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
