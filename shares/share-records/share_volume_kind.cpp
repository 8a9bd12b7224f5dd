/*
 * Tells external volumes apart by the start of a path; only the whole-volume test also parses it.
 */
#include "share_volume_kind.h"

#include <cstring>

#include "kest_volume.h"
#include "text_lines.h"

namespace kest::shares::share {

using kest::core::StartsWith;

namespace {

constexpr char kUsbPrefix[] = "/volumeUSB";
constexpr char kEsataPrefix[] = "/volumeSATA";

}  // namespace

bool IsWholeUsbVolume(const char *path)
{
    if (!StartsWith(path, kUsbPrefix)) {
        return false;
    }
    KEST_VOLUME_PATH volume = {};
    // The comparison is exact, so a path that goes on below the base path is not a whole volume.
    return KESTVolumePathParse(path, &volume) == 0 && strcmp(volume.szBasePath, path) == 0;
}

bool IsOnEsata(const char *path)
{
    return StartsWith(path, kEsataPrefix);
}

bool IsOnExternal(const char *path)
{
    return StartsWith(path, kUsbPrefix) || StartsWith(path, kEsataPrefix);
}

}  // namespace kest::shares::share
