/*
 * Deletes the old php.ini, taking a missing file as success; the closing log line is written on
 * success and failure alike.
 */
#include <cerrno>
#include <unistd.h>

#include "migration_log.h"
#include "migration_steps.h"

int UpdateUnlinkOldPHPConf(void)
{
    int result = 0;
    if (unlink("/usr/kest/etc/php.ini") != 0 && errno != ENOENT) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove /usr/kest/etc/php.ini, errno=(%m)");
        result = -1;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d %s, err: %d", "UpdateUnlinkOldPHPConf", result);
    return result;
}
