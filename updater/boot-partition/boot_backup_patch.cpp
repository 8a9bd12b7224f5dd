#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "boot_state.h"
#include "commands/command.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "updt_cksum_list.h"
#include "updt_patch.h"
#include "updt_volume.h"

using namespace updt::boot;

namespace {

// Copies a file of the partition into the folder: Copied, or, when the copy
// fails, Absent for a file the partition does not have and Unknown for one
// that could not be saved.
Saved Save(const std::string &image, const std::string &folder)
{
    if (kest::updater::Run({"/bin/cp", "-f", image, folder}).Succeeded()) {
        return Saved::Copied;
    }
    struct stat st;
    bool absent = lstat(image.c_str(), &st) != 0 && errno == ENOENT;
    return absent ? Saved::Absent : Saved::Unknown;
}

}  // namespace

int KESTBootBackupPatch(void)
{
    // The volume comes from the command line: the commands run without a
    // shell, so nothing in its name is parsed.
    std::string folder = std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR;
    if (!kest::updater::Run({"/bin/mkdir", "-p", folder}).Succeeded()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to create %s.", folder.c_str());
        return -1;
    }
    // Held from before the copies: the install touches no image until they
    // are on the volume's medium.
    kest::core::FileSystemHold volume(folder);
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (!record.fneedupdate) {
            continue;
        }
        std::string image = std::string(KEST_BOOT_MOUNT_POINT "/") + record.file;
        // An optional image the partition did not have is removed again
        // should the install fail. One it has that could not be saved could
        // not be put back, and a restore would leave a mixed set.
        gSaved[i] = Save(image, folder);
        if ((gSaved[i] != Saved::Copied && record.frequired) || gSaved[i] == Saved::Unknown) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to backup images. %s",
                     ("/bin/cp -f " + image + " " + folder).c_str());
            return -1;
        }
    }
    // Without its list the old images would not verify once they are back.
    gListSaved = Save(KEST_BOOT_MOUNT_POINT "/" KEST_CKSUM_LIST_NAME, folder);
    if (gListSaved == Saved::Unknown) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to backup %s", KEST_CKSUM_LIST_NAME);
        return -1;
    }
    if (!volume.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", folder.c_str());
        return -1;
    }
    return 0;
}
