#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "qlib_log.h"
#include "updt_mount.h"

int UPDTUmount(const char *szPath)
{
    if (!szPath) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    char szCommand[512];
    int cb = snprintf(szCommand, sizeof(szCommand), "/bin/umount -f %s", szPath);
    if (cb <= 0 || cb >= static_cast<int>(sizeof(szCommand))) {
        return -1;
    }
    int status = system(szCommand);
    return status == -1 ? -1 : WEXITSTATUS(status);
}
