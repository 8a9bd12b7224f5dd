/*
 * Tells whether a folder of the old volume is too big for the space left on the new one: 1 when it
 * does not fit, 0 when it does, -1 on a missing parameter.
 */
#include <string>

#include "kest_fs.h"
#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"

int CheckTargetFolderSize(const char *szFolder, const char *szParent, const char *szOldVolume,
                          const char *szNewVolume)
{
    if (szFolder == nullptr || szOldVolume == nullptr || szNewVolume == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) Bad parameters.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string folder = std::string(szOldVolume) + "/";
    // "/volume1" with parent "@database" and folder "web" gives "/volume1/@database/web"; a null
    // parent drops the middle part.
    if (szParent != nullptr) {
        folder += std::string(szParent) + "/";
    }
    folder += szFolder;
    return KESTGetFSAvailSize(szNewVolume) < KESTGetFullDirSize(folder.c_str()) ? 1 : 0;
}
