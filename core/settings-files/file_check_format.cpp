#include <cstring>

#include "file_format.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBIFileCheckFormat(const char *szFormat)
{
    if (szFormat == nullptr) {
        return 1;
    }
    // A key line: the key, "=", the value, the end of the line, in this
    // order, and nothing else to convert. With "%%" the only other "%", every
    // "=" and newline is text.
    size_t key, value;
    if (!kest::core::FindTwoTextConversions(szFormat, &key, &value) ||
        memchr(szFormat + key + 2, '=', value - key - 2) == nullptr ||
        strchr(szFormat + value + 2, '\n') == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return 0;
    }
    return 1;
}
