/*
 * Scans a format from left to right, accepting it only if it converts exactly two texts.
 */
#include "file_format.h"

#include "qlib_err.h"

namespace kest::core {

bool FindTwoTextConversions(const char *format, size_t *first, size_t *second)
{
    size_t found = 0;
    for (size_t i = 0; format[i] != '\0'; ++i) {
        if (format[i] != '%') {
            continue;
        }
        // Both characters are passed over, so "%%s" is a percent sign followed by a plain s.
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        // This also refuses a lone "%" at the end, where the next character is the terminator.
        // "%s=%s" gives the offsets 0 and 3.
        if (format[i + 1] != 's' || found == 2) {
            return false;
        }
        *(found++ == 0 ? first : second) = i;
        ++i;
    }
    return found == 2;
}

bool CheckTwoTextFormat(const char *format)
{
    size_t first, second;
    if (format != nullptr && !FindTwoTextConversions(format, &first, &second)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace kest::core
