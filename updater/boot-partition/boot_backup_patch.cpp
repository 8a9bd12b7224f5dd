#include <cerrno>
#include <cstring>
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

// Copies a file of the partition into the folder: Copied with the copy's
// checksum once it is checked to be what the partition holds; else Absent
// for a file the partition does not have and Unknown for one that could not
// be saved.
SavedCopy Save(const std::string &image, const std::string &folder, const char *file)
{
    SavedCopy copy;
    if (!kest::updater::Run({"/bin/cp", "-f", image, folder}).Succeeded()) {
        struct stat st;
        bool absent = lstat(image.c_str(), &st) != 0 && errno == ENOENT;
        copy.saved = absent ? Saved::Absent : Saved::Unknown;
        return copy;
    }
    char crc[16], size[16], savedCrc[16], savedSize[16];
    const std::string saved = folder + "/" + file;
    if (UPDTCksum(image.c_str(), crc, size) == 0 &&
        UPDTCksum(saved.c_str(), savedCrc, savedSize) == 0 && strcmp(crc, savedCrc) == 0 &&
        strcmp(size, savedSize) == 0) {
        copy = {Saved::Copied, crc, size};
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d %s is not what %s holds", saved.c_str(), image.c_str());
    }
    return copy;
}

}  // namespace

int KESTBootBackupPatch(void)
{
    gBackedUp = true;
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
        // should the install fail. One it has that could not be saved only
        // keeps the images from being written in place (the restore puts
        // back whole sets only); the install overwrites it either way.
        gSaved[i] = Save(image, folder, record.file);
        const std::string command = "/bin/cp -f " + image + " " + folder;
        if (gSaved[i].saved != Saved::Copied && record.frequired) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to backup images. %s", command.c_str());
            return -1;
        }
        if (gSaved[i].saved == Saved::Unknown) {
            QLIB_LOG(LOG_WARNING,
                     "%s:%d fail to backup images. %s: %s cannot be put back, the install goes on",
                     command.c_str(), record.file);
        }
    }
    // Without its list the old images would not verify once they are back.
    gListSaved = Save(KEST_BOOT_MOUNT_POINT "/" KEST_CKSUM_LIST_NAME, folder, KEST_CKSUM_LIST_NAME);
    if (gListSaved.saved == Saved::Unknown) {
        QLIB_LOG(LOG_WARNING,
                 "%s:%d fail to backup %s: the old images cannot be put back, the install goes on",
                 KEST_CKSUM_LIST_NAME);
    }
    if (!volume.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", folder.c_str());
        return -1;
    }
    return 0;
}
