#include "commands/command.h"
#include "qlib_log.h"
#include "updt_mount.h"

int UPDTUmount(const char *szPath)
{
    if (!szPath) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    // No shell: the mount point reaches umount as it is.
    return kest::updater::Run({"/bin/umount", "-f", szPath}).ExitCode();
}
