#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "boot_state.h"
#include "command.h"
#include "qlib_log.h"
#include "updt_patch.h"
#include "updt_volume.h"

using namespace updt::boot;

int KESTBootBackupPatch(void)
{
    // The volume comes from the command line: the commands run without a
    // shell, so nothing in its name is parsed.
    std::string folder = std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR;
    if (!kest::updater::Run({"/bin/mkdir", "-p", folder}).Succeeded()) {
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
        if (kest::updater::Run({"/bin/cp", "-f", image, folder}).Succeeded()) {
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
