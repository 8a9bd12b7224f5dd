/*
 * Mounts a device on a directory, creating the directory first. Each step runs only when the one
 * before it succeeded, and the caller gets 0, -1 for a null argument, or the failing program's
 * status. A device already mounted there counts as success, so the call can be repeated.
 */
#include <cstring>

#include "kest_fs.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_mount.h"

namespace {

// The device and the mount point reach the programs as they are, never
// through a shell. The exit status, -1 when the program did not exit.
int Run(const char *szProgram, const char *szArg1, const char *szArg2, const char *szArg3)
{
    // The first null ends the argument list, so a shorter command passes null for szArg3.
    char *const argv[] = {const_cast<char *>(szProgram), const_cast<char *>(szArg1),
                          const_cast<char *>(szArg2), const_cast<char *>(szArg3), nullptr};
    return QLIBCProcExecv(argv[0], argv, 1);
}

bool MountedThere(const char *szDevice, const char *szPath)
{
    FS_INFO *pInfo = nullptr;
    // Another device mounted at the path gives false, and the mount is still tried.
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
    int status = Run("/bin/mkdir", "-p", szPath, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to make directory :%s", szPath);
        return status;
    }
    if (MountedThere(szDevice, szPath)) {
        QLIB_LOG(LOG_ERR, "%s:%d already mounted. dev=%s, path=%s", szDevice, szPath);
        return 0;
    }
    status = Run("/bin/mount", szDevice, szPath, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d mount root partition failed. devPath=%s, path=%s", szDevice, szPath);
        return status;
    }
    return 0;
}
