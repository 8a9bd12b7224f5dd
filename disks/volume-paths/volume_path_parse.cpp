#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kest_volume.h"
#include "qlib_err.h"

static_assert(sizeof(KEST_VOLUME_PATH) == 132, "KEST_VOLUME_PATH layout");
static_assert(offsetof(KEST_VOLUME_PATH, type) == 128, "KEST_VOLUME_PATH layout");

namespace {

// Room for any one path component; a longer one is read in part, which can
// never equal the short share-folder names compared against it.
constexpr size_t kComponentSize = 256;

// The numbers are read wide: one too large for an int must not wrap round
// into the number of another volume. False (out untouched) when one is.
template <typename... Numbers>
bool SetBase(KEST_VOLUME_PATH *out, int type, const char *format, Numbers... numbers)
{
    const long long values[] = {0, numbers...};  // 0: room for a form without numbers
    for (long long number : values) {
        if (number < INT_MIN || number > INT_MAX) {
            return false;
        }
    }
    // Always one of the literal forms below, which the callers' numbers fit.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    snprintf(out->szBasePath, sizeof out->szBasePath, format, static_cast<int>(numbers)...);
#pragma GCC diagnostic pop
    out->type = type;
    return true;
}

}  // namespace

int KESTVolumePathParse(const char *szPath, KEST_VOLUME_PATH *pVolPath)
{
    if (szPath == nullptr || pVolPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    long long n = 0;
    long long a = 0;
    long long b = 0;
    char component[kComponentSize] = "";
    bool fits = false;

    // The first form that converts all its numbers wins; what follows the
    // last number is not examined.
    if (sscanf(szPath, "/volume%lld.snap_%lld", &n, &a) == 2) {
        fits = SetBase(pVolPath, KEST_VOLUME_INTERNAL, "/volume%d.snap_%d", n, a);
    } else if (sscanf(szPath, "/volume%lld", &n) == 1) {
        fits = SetBase(pVolPath, KEST_VOLUME_INTERNAL, "/volume%d", n);
    } else if (sscanf(szPath, "/volumeX%lld", &n) == 1) {
        fits = SetBase(pVolPath, KEST_VOLUME_INTERNAL_X, "/volumeX%d", n);
    } else if (sscanf(szPath, "/volumeUSB%lld/usbshare%lld-%lld", &n, &a, &b) == 3) {
        fits = SetBase(pVolPath, KEST_VOLUME_USB, "/volumeUSB%d/usbshare%d-%d", n, a, b);
    } else if (sscanf(szPath, "/volumeUSB%lld/%255[^/]", &n, component) == 2 &&
               strcmp(component, "usbshare") == 0) {
        fits = SetBase(pVolPath, KEST_VOLUME_USB, "/volumeUSB%d/usbshare", n);
    } else if (sscanf(szPath, "/volumeSATA%lld/satashare%lld-%lld", &n, &a, &b) == 3) {
        fits = SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA%d/satashare%d-%d", n, a, b);
    } else if (sscanf(szPath, "/volumeSATA%lld/%255[^/]", &n, component) == 2 &&
               strcmp(component, "satashare") == 0) {
        fits = SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA%d/satashare", n);
    } else if (sscanf(szPath, "/volumeSATA/satashare%lld-%lld", &a, &b) == 2) {
        fits = SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA/satashare%d-%d", a, b);
    } else if (strncmp(szPath, "/volumeSATA/satashare", 21) == 0) {
        fits = SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA/satashare");
    }
    return fits ? 0 : -1;
}
