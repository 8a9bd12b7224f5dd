/*
 * Deletes manutil.conf. A file that is already gone counts as success, so the step can be
 * repeated; the result is logged either way.
 */
#include <cerrno>
#include <unistd.h>

#include "migration_log.h"
#include "migration_steps.h"

namespace {
constexpr const char *kManUtilConf = "/usr/kest/etc/manutil.conf";
}  // namespace

int UpdateUnlinkManUtil(void)
{
    int result = 0;
    if (unlink(kManUtilConf) != 0 && errno != ENOENT) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to update [%s], errno=%m", kManUtilConf);
        result = -1;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d %s, err: %d", "UpdateUnlinkManUtil", result);
    return result;
}
