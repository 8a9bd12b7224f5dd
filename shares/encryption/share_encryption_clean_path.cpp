#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_volume.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "share_change_notices.h"
#include "share_enc_keys.h"

int KESTShareEncryptionCleanPath(const char *szPath, const char *szName)
{
    if (szPath == nullptr || szName == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameter!");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The name may name the place the mount point's content is moved to.
    if (!kest::shares::enc::KeyNameChecked(szName, KEST_CHECK_SITE)) {
        return -1;
    }
    if (rmdir(szPath) == 0 || errno == ENOENT) {
        return 0;
    }
    // Files were written into the mount point while nothing was mounted:
    // they are set aside on the volume, never thrown away.
    QLIB_LOG(LOG_ERR, "%s:%d failed to clean target path %s [%m]", szPath);
    KEST_VOLUME_PATH volume = {};
    if (KESTVolumePathParse(szPath, &volume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get volId from %s", szPath);
        return -1;
    }
    std::string aside = std::string(volume.szBasePath) + "/" + szName + "_XXXXXX";
    QLIB_LOG(LOG_ERR, "%s:%d rename %s to %s", szPath, aside.c_str());
    if (mkdtemp(aside.data()) == nullptr || rename(szPath, aside.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to move duplicated share[%s] to new name[%s]", szPath,
                 aside.c_str());
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    kest::shares::services::KESTLogSet1(1, 3, KEST_SHARE_EVENT_MOUNT_POINT_MOVED, szName, "", "",
                                        "");
    QLIBCProcExec(KEST_SHARE_ENC_NOTIFY, "@administrators", "syschecker:title",
                  "syschecker:service_link_invalid", szName);
    return 0;
}
