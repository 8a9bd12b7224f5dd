#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "qlib_log.h"
#include "updt_upgrade.h"

int KESTRedBootUpdCheckAndApply(void)
{
    if (access(UPDT_BOOT_SCRIPT, F_OK) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %s(%d): Skip bootloader update, no %s exists", __func__, __LINE__,
                 UPDT_BOOT_SCRIPT);
        return 0;
    }
    // Running the package's own script is the job; the name is fixed.
    const char *command = "/bin/sh " UPDT_BOOT_SCRIPT;
    int status = system(command);
    if (status < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %s(%d):Execute %s Error", __func__, __LINE__, command);
        return -1;
    }
    // Its result is not judged, but the log shows how it ended.
    QLIB_LOG(LOG_ERR, "%s:%d %s(%d): %s returned %d", __func__, __LINE__, command,
             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
