/*
 * Reduces a path on a volume to the volume's base path and type. The path is tried against a chain
 * of sscanf forms; the first that fits decides the type, and the base is printed anew from the
 * numbers read, so "/volume007/a" gives "/volume7". A path that fits no form returns -1 and leaves
 * the record untouched.
 */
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

template <typename... Args>
void SetBase(KEST_VOLUME_PATH *out, int type, const char *format, Args... args)
{
    snprintf(out->szBasePath, sizeof out->szBasePath, format, args...);
    out->type = type;
}

}  // namespace

int KESTVolumePathParse(const char *szPath, KEST_VOLUME_PATH *pVolPath)
{
    if (szPath == nullptr || pVolPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A form that fails may still have written some of these, but the one that wins has set each
    // number it prints.
    int n = 0;
    int a = 0;
    int b = 0;
    char component[kComponentSize] = "";

    // The first form that converts all its numbers wins; what follows the
    // last number is not examined.
    if (sscanf(szPath, "/volume%d.snap_%d", &n, &a) == 2) {
        SetBase(pVolPath, KEST_VOLUME_INTERNAL, "/volume%d.snap_%d", n, a);
    } else if (sscanf(szPath, "/volume%d", &n) == 1) {
        // Must come after the snapshot form: "/volume1.snap_2" would match here too and lose its
        // snapshot. "/volumeX1" does not match, as X is no digit.
        SetBase(pVolPath, KEST_VOLUME_INTERNAL, "/volume%d", n);
    } else if (sscanf(szPath, "/volumeX%d", &n) == 1) {
        SetBase(pVolPath, KEST_VOLUME_INTERNAL_X, "/volumeX%d", n);
    } else if (sscanf(szPath, "/volumeUSB%d/usbshare%d-%d", &n, &a, &b) == 3) {
        SetBase(pVolPath, KEST_VOLUME_USB, "/volumeUSB%d/usbshare%d-%d", n, a, b);
    } else if (sscanf(szPath, "/volumeUSB%d/%255[^/]", &n, component) == 2 &&
               strcmp(component, "usbshare") == 0) {
        // "/volumeUSB1/usbshare2" fits neither USB form: the pair needs its "-", and here the
        // folder must be exactly "usbshare".
        SetBase(pVolPath, KEST_VOLUME_USB, "/volumeUSB%d/usbshare", n);
    } else if (sscanf(szPath, "/volumeSATA%d/satashare%d-%d", &n, &a, &b) == 3) {
        SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA%d/satashare%d-%d", n, a, b);
    } else if (sscanf(szPath, "/volumeSATA%d/%255[^/]", &n, component) == 2 &&
               strcmp(component, "satashare") == 0) {
        SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA%d/satashare", n);
    } else if (sscanf(szPath, "/volumeSATA/satashare%d-%d", &a, &b) == 2) {
        SetBase(pVolPath, KEST_VOLUME_SATA, "/volumeSATA/satashare%d-%d", a, b);
    } else if (strncmp(szPath, "/volumeSATA/satashare", 21) == 0) {
        // The 21 characters are the whole literal, so "/volumeSATA/satashare1", one number short
        // of the pair, also lands here.
        SetBase(pVolPath, KEST_VOLUME_SATA, "%s", "/volumeSATA/satashare");
    } else {
        return -1;
    }
    return 0;
}
