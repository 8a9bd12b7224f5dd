#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "boot_state.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_patch.h"
#include "updt_volume.h"

using namespace updt::boot;

int KESTBootBackupPatch(void)
{
    // The volume comes from the command line: the commands run without a
    // shell, so nothing in its name is parsed.
    std::string folder = std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR;
    char *const mkdir[] = {const_cast<char *>("/bin/mkdir"), const_cast<char *>("-p"),
                           const_cast<char *>(folder.c_str()), nullptr};
    if (QLIBCProcExecv(mkdir[0], mkdir, 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to create %s.", folder.c_str());
        return -1;
    }
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (!record.fneedupdate) {
            continue;
        }
        std::string image = std::string(KEST_BOOT_MOUNT_POINT "/") + record.file;
        std::string copy = "/bin/cp -f " + image + " " + folder;
        char *const argv[] = {const_cast<char *>("/bin/cp"), const_cast<char *>("-f"),
                              const_cast<char *>(image.c_str()),
                              const_cast<char *>(folder.c_str()), nullptr};
        if (QLIBCProcExecv(argv[0], argv, 1) == 0) {
            gSaved[i] = Saved::Copied;
            continue;
        }
        if (record.frequired) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to backup images. %s", copy.c_str());
            return -1;
        }
        // An optional image the partition did not have is removed again
        // should the install fail; one that could not be saved is left.
        struct stat st;
        bool absent = lstat(image.c_str(), &st) != 0 && errno == ENOENT;
        gSaved[i] = absent ? Saved::Absent : Saved::Unknown;
    }
    return 0;
}
