/*
 * Finds the volume a share lies on by taking the folder that holds the share's path, so
 * "/volume1/photo" gives "/volume1".
 */
#include <cstdio>
#include <string>

#include "kest_service_share.h"
#include "kest_share.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTServiceVolumeGetByShare(const char *szShare, char *szVolume, int cbVolume)
{
    if (szShare == nullptr || szShare[0] == '\0' || szVolume == nullptr || cbVolume <= 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    szVolume[0] = '\0';
    char path[4096];
    // A share whose path can't be had is answered with 0 and an empty volume; -1 is kept for bad
    // arguments.
    if (KESTSharePathGet(szShare, path, sizeof path) != 0) {
        return 0;
    }
    // A path with no folder but "/", or none at all, names no volume.
    if (kest::base::PathUpToName(path).size() <= 1) {
        return 0;
    }
    const std::string volume = kest::base::PathFolder(path);
    // "/volume1" has 8 characters and needs a buffer of 9. A volume that is too long also returns
    // 0, told apart by the error code set here.
    if (static_cast<int>(volume.size()) >= cbVolume) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return 0;
    }
    snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", volume.c_str());
    return 1;
}
