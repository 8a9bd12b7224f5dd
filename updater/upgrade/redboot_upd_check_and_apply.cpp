#include <sys/wait.h>
#include <unistd.h>

#include "commands/command.h"
#include "qlib_log.h"
#include "updt_upgrade.h"

int KESTRedBootUpdCheckAndApply(void)
{
    if (access(UPDT_BOOT_SCRIPT, F_OK) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d %s(%d): Skip bootloader update, no %s exists", __func__, __LINE__,
                 UPDT_BOOT_SCRIPT);
        return 0;
    }
    // Running the package's own script is the job; the name is fixed. A
    // shell line would hide a shell that could not be started behind an
    // exit status, and the boot images would go on without the boot loader
    // they came with.
    const char *command = "/bin/sh " UPDT_BOOT_SCRIPT;
    kest::core::RunEnding ending = kest::updater::Run({"/bin/sh", UPDT_BOOT_SCRIPT});
    if (!ending.started) {
        QLIB_LOG(LOG_ERR, "%s:%d %s(%d):Execute %s Error", __func__, __LINE__, command);
        return -1;
    }
    // Its result is not judged, but the log shows how it ended.
    int status = ending.status;
    QLIB_LOG(LOG_ERR, "%s:%d %s(%d): %s returned %d", __func__, __LINE__, command,
             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
