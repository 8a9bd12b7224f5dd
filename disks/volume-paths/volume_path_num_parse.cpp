#include <climits>
#include <cstring>

#include "kest_volume.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_lines.h"

static_assert(sizeof(KEST_VOLUME_NUM) == 8, "KEST_VOLUME_NUM layout");

namespace {

// The leading decimal digits of text as an int; false when they do not fit.
// *end is left at the first character after them.
bool LeadingNumber(const char *text, int *number, const char **end)
{
    long long value = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) {
            return false;
        }
    }
    *number = static_cast<int>(value);
    *end = p;
    return true;
}

// Past the prefix into *rest when the text starts with it.
bool Past(const char *text, const char *prefix, const char **rest)
{
    if (!kest::core::StartsWith(text, prefix)) {
        return false;
    }
    *rest = text + strlen(prefix);
    return true;
}

}  // namespace

int KESTVolumePathNumParse(const char *szPath, KEST_VOLUME_NUM *pVolNum)
{
    if (szPath == nullptr || pVolNum == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *rest = nullptr;
    int type = 0;
    bool wholeComponent = true;  // the digits must end the path's first component
    // "/volume" is a prefix of the others, so it is tried last.
    if (Past(szPath, "/volumeX", &rest)) {
        type = KEST_VOLUME_INTERNAL_X;
    } else if (Past(szPath, "/volumeUSB", &rest)) {
        type = KEST_VOLUME_USB;
        wholeComponent = false;
    } else if (Past(szPath, "/volumeSATA", &rest)) {
        type = KEST_VOLUME_SATA;
        wholeComponent = false;
    } else if (Past(szPath, "/volume", &rest)) {
        type = KEST_VOLUME_INTERNAL;
    }
    int number = 0;
    const char *end = nullptr;
    if (type == 0 || !LeadingNumber(rest, &number, &end) ||
        (wholeComponent && *end != '\0' && *end != '/')) {
        QLIB_LOG(LOG_DEBUG, "%s:%d NOT supported volume path: %s", szPath);
        return 0;
    }
    pVolNum->number = number;
    pVolNum->type = type;
    return 1;
}
