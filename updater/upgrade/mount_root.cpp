/*
 * Mounts a device on a folder, which is created first if needed, and returns 0 without mounting
 * when that device is already there. A failed mkdir or mount passes its exit code to the caller.
 */
#include <cstring>

#include "commands/command.h"
#include "kest_fs.h"
#include "qlib_log.h"
#include "updt_mount.h"

namespace {

bool MountedThere(const char *szDevice, const char *szPath)
{
    FS_INFO *pInfo = nullptr;
    // The path alone does not decide: if another device is found there, the answer is false and
    // the mount still goes ahead.
    bool same = FSInfoGet(szPath, &pInfo) > 0 && pInfo && strcmp(pInfo->szDevice, szDevice) == 0;
    // Freed only after the comparison, which reads the device name out of pInfo.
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
    // The device and the mount point reach the programs as they are, never
    // through a shell.
    int status = kest::updater::Run({"/bin/mkdir", "-p", szPath}).ExitCode();
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to make directory :%s", szPath);
        return status;
    }
    if (MountedThere(szDevice, szPath)) {
        QLIB_LOG(LOG_ERR, "%s:%d already mounted. dev=%s, path=%s", szDevice, szPath);
        return 0;
    }
    status = kest::updater::Run({"/bin/mount", szDevice, szPath}).ExitCode();
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d mount root partition failed. devPath=%s, path=%s", szDevice,
                 szPath);
        return status;
    }
    return 0;
}
