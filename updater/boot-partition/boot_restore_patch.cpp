#include <cerrno>
#include <string>
#include <unistd.h>

#include "boot_replace.h"
#include "boot_state.h"
#include "qlib_log.h"
#include "updt_cksum_list.h"
#include "updt_patch.h"
#include "updt_volume.h"

using namespace updt::boot;

namespace {

// Only what this run saved goes back: a copy left in the folder by an older
// run would put back images that were replaced long ago.
bool Restore(const char *file, Saved saved)
{
    std::string image = std::string(KEST_BOOT_MOUNT_POINT "/") + file;
    std::string copy = std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR "/" + file;
    switch (saved) {
    case Saved::Copied:
        // No shell: quotes would not keep "$(...)" in a volume name from running.
        // Put back whole, as the install put the new one in.
        return access(copy.c_str(), F_OK) == 0 && ReplaceByCopy(copy, image);
    case Saved::Absent:
        return unlink(image.c_str()) == 0 || errno == ENOENT;
    case Saved::Unknown:
        break;
    }
    return false;
}

}  // namespace

int KESTBootRestorePatch(void)
{
    int result = 0;
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (record.fneedupdate && !Restore(record.file, gSaved[i])) {
            QLIB_LOG(LOG_ERR, "%s:%d Restore [%s] fail, remove it from kestboot", record.file);
            result = -1;
        }
    }
    // The list the old images were verified with.
    if (!Restore(KEST_CKSUM_LIST_NAME, gListSaved)) {
        QLIB_LOG(LOG_ERR, "%s:%d Restore [%s] fail, remove it from kestboot", KEST_CKSUM_LIST_NAME);
        result = -1;
    }
    return result;
}
