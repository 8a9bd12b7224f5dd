#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "kest_fs.h"
#include "qlib_log.h"
#include "updt_mount.h"

namespace {

// A command's exit status, -1 when it could not be run or did not exit.
int RunShell(const char *szCommand)
{
    int status = system(szCommand);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MountedThere(const char *szDevice, const char *szPath)
{
    FS_INFO *pInfo = nullptr;
    bool same = FSInfoGet(szPath, &pInfo) > 0 && pInfo && strcmp(pInfo->szDevice, szDevice) == 0;
    FSInfoFree(pInfo);
    return same;
}

}  // namespace

int UPDTMountRoot(const char *szDevice, const char *szPath)
{
    if (!szDevice || !szPath) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    char szCommand[512];
    int cb = snprintf(szCommand, sizeof(szCommand), "/bin/mkdir -p %s > /dev/null 2>&1", szPath);
    int status = cb > 0 && cb < static_cast<int>(sizeof(szCommand)) ? RunShell(szCommand) : -1;
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to make directory :%s", szPath);
        return status;
    }
    if (MountedThere(szDevice, szPath)) {
        QLIB_LOG(LOG_ERR, "%s:%d already mounted. dev=%s, path=%s", szDevice, szPath);
        return 0;
    }
    cb = snprintf(szCommand, sizeof(szCommand), "/bin/mount %s %s", szDevice, szPath);
    status = cb > 0 && cb < static_cast<int>(sizeof(szCommand)) ? RunShell(szCommand) : -1;
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d mount root partition failed. devPath=%s, path=%s", szDevice, szPath);
        return status;
    }
    return 0;
}
