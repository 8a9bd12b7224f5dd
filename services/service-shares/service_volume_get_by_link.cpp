/*
 * Reads a service link and hands back both its target and the volume derived from it. The return
 * value tells whether that target is a folder in place: 1 if so, 0 if it or the link is missing,
 * -1 on error.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "kest_service_share.h"
#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_table.h"

int KESTServiceVolumeGetByLink(const char *szLink, char *szTarget, int cbTarget, char *szVolume,
                               int cbVolume)
{
    if (szLink == nullptr || szTarget == nullptr || cbTarget <= 0 || szVolume == nullptr ||
        cbVolume <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Emptied before anything can fail, so every later return leaves two valid strings.
    szTarget[0] = '\0';
    szVolume[0] = '\0';
    char target[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the one set below.
    ssize_t cch = readlink(szLink, target, sizeof target - 1);
    if (cch < 0) {
        if (errno == ENOENT) {
            return 0;
        }
        if (errno == EINVAL) {
            QLIB_ERR_SET(QLIB_ERR_NOT_A_LINK);
            return -1;
        }
        QLIB_LOG(LOG_ERR, "%s:%d szLinkPath = %s ,link value = %s , errno=%m", szLink, "");
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    target[cch] = '\0';
    std::string volume = kest::services::TargetVolume(target);
    // Both lengths are checked before either buffer is written, so the caller never gets a target
    // without its volume. Equal is too long, as the terminator needs a byte.
    if (cch >= cbTarget || static_cast<int>(volume.size()) >= cbVolume) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc memory.(%zd)", cch);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    snprintf(szTarget, static_cast<size_t>(cbTarget), "%s", target);
    snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", volume.c_str());
    // The buffers are filled even when this gives 0, so a caller can still see where a dangling
    // link points.
    return KESTShareCheckFolderState(target) == 1 ? 1 : 0;
}
