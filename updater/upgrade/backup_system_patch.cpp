#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "kest_disk.h"
#include "kest_system.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_data_stage.h"
#include "updt_mount.h"

namespace {

// Whether the system partition can take the files; only logged, the copy is
// tried either way.
void JudgeRoom(const std::string &work, const char (*names)[KEST_SYSTEM_PATCH_FILE_SLOT], int count)
{
    struct statfs fs;
    if (statfs(UPDT_SCRATCH_ROOT, &fs) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to statfs %s", UPDT_SCRATCH_ROOT);
        QLIB_LOG(LOG_ERR, "%s:%d not enough space for backup kest image.");
        return;
    }
    long long room = static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_bsize);
    for (int i = 0; i < count; ++i) {
        const std::string path = work + "/" + names[i];
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d can't stat file %s", path.c_str());
            return;
        }
        room -= static_cast<long long>(st.st_blocks) * 512;
    }
    if (room < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d not enough space.");
    }
}

void Copy(const std::string &work, const char (*names)[KEST_SYSTEM_PATCH_FILE_SLOT], int count)
{
    const char *folder = UPDT_SCRATCH_ROOT UPDT_SYSTEM_PATCH_DIR;
    int status = QLIBCProcExec("/bin/rm", "-rf", folder, nullptr, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to clear kest boot folder (%s). WEXITSTATUS()=%d", folder,
                 status);
    }
    status = QLIBCProcExec("/bin/mkdir", "-p", folder, nullptr, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to create kest boot folder (%s). WEXITSTATUS()=%d", folder,
                 status);
        QLIB_LOG(LOG_ERR, "%s:%d fail to make kest boot folder (%s).", folder);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::string file = work + "/" + names[i];
        status = QLIBCProcExec("/bin/cp", "-f", file.c_str(), folder, nullptr);
        if (status != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
                     file.c_str(), folder, status);
            QLIB_LOG(LOG_ERR, "%s:%d fail to back up image to %s", folder);
            return;
        }
    }
    if (!kest::core::SyncFileSystemOf(folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", folder);
        return;
    }
    QLIB_LOG(LOG_ERR, "%s:%d successfully backup image for System Migration in path (%s).", folder);
}

}  // namespace

void UPDTBackupSystemPatch(const char *szWorkDir)
{
    char names[1024 / KEST_SYSTEM_PATCH_FILE_SLOT][KEST_SYSTEM_PATCH_FILE_SLOT];
    memset(names, 0, sizeof names);
    int count = 0;
    char device[32] = "";
    if (szWorkDir == nullptr || KESTSystemPatchFileGet(&names[0][0], sizeof names, &count) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to get system patch file names");
    } else if (KESTDiskSysDevicePathGet(device, sizeof device) != 0 ||
               UPDTMountRoot(device, UPDT_SCRATCH_ROOT) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mount root partition at %s", UPDT_SCRATCH_ROOT);
    } else {
        if (count > static_cast<int>(sizeof names / sizeof names[0])) {
            count = sizeof names / sizeof names[0];
        }
        JudgeRoom(szWorkDir, names, count);
        Copy(szWorkDir, names, count);
    }
    UPDTUmount(UPDT_SCRATCH_ROOT);
}
