#include <cerrno>
#include <unistd.h>

#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTServiceLinkRemove(int id)
{
    // An unreadable link is removed all the same: only an unknown id fails.
    KEST_SERVICE_SETTING setting = {};
    if (KESTServiceSettingGet(id, &setting) < 0 && setting.id == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", QLIBCErrGet(),
                      id);
        return -1;
    }
    if (unlink(setting.link_path) != 0 && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)[%X] unlink : %s", QLIBCErrGet(), setting.link_path);
        return -1;
    }
    return 0;
}
