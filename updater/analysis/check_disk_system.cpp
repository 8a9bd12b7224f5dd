/*
 * Mounts the root partition found on the disks at the scratch root and compares the system there
 * with the package in szPackageDir. The mount is left in place for the caller to undo.
 */
#include "kest_disk.h"
#include "qlib_log.h"
#include "updt_analyze.h"
#include "updt_mount.h"
#include "updt_report.h"
#include "updt_version.h"

int UPDTCheckDiskSystem(const char *szPackageDir)
{
    char szDevice[32] = "";
    if (KESTDiskSysDevicePathGet(szDevice, sizeof(szDevice)) < 0 ||
        UPDTMountRoot(szDevice, UPDT_SCRATCH_ROOT) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mount root partition at %s", UPDT_SCRATCH_ROOT);
        return UPDT_ERR_MOUNT_ROOT;
    }
    UPDT_VERSION_INFO installed;
    UPDT_VERSION_INFO package;
    int code = 0;
    if (UPDTReadSysVersion(UPDT_SCRATCH_ROOT, &installed, &code) < 0) {
        return 0;  // no readable system on the disks: nothing to protect
    }
    // The last 1 before the code pointer allows equal builds, so an installer may put the same
    // build on the disks again.
    if (UPDTReadPatchVersion(szPackageDir, &package, &code) < 0 ||
        UPDTCheckVersion(&installed, &package, 1, 1, &code) < 0) {
        return code;
    }
    return 0;
}
