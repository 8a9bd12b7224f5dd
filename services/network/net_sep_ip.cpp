#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "kest_net_dns.h"
#include "qlib_err.h"

namespace {

// One number in the base its prefix names, held in an int whatever the width
// of long: a value beyond the int range stays beyond every part's range.
int ReadNumber(const char *text, char **end)
{
    long long value = strtoll(text, end, 0);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

}  // namespace

int QLIBNetSepIP(const char *szText, int parts[4])
{
    QLIB_ARG_CHECK(szText != nullptr && parts != nullptr, 0, 0);
    char copy[32];
    snprintf(copy, sizeof copy, "%s", szText);
    char *cursor = copy;
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        parts[i] = ReadNumber(cursor, &end);
        if (*end != '.' || end[1] == '.') {
            QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
            return i;
        }
        cursor = end + 1;
    }
    if (*cursor == '\0') {
        return 3;
    }
    char *end = nullptr;
    parts[3] = ReadNumber(cursor, &end);
    if (*end != '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_IP_ADDRESS);
        return 3;
    }
    return 4;
}
