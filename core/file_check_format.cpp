#include <cstring>
#include <initializer_list>

#include "qlib_err.h"
#include "qlib_file.h"

int QLIBIFileCheckFormat(const char *szFormat)
{
    if (szFormat == nullptr) {
        return 1;
    }
    // A key line: the key, "=", the value, the end of the line, in this order.
    const char *at = szFormat;
    for (const char *part : {"%s", "=", "%s", "\n"}) {
        at = strstr(at, part);
        if (at == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return 0;
        }
        at += strlen(part);
    }
    return 1;
}
