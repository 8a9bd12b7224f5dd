/*
 * Starts a boot partition run: clears the state shared with the backup and install steps and marks
 * each planned image that the package brings. It must run before those two, which go by the marks
 * and by gSaved.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "boot_state.h"
#include "core_clock.h"
#include "qlib_log.h"
#include "updt_patch.h"

using namespace updt::boot;

int KESTBootInitPatch(void)
{
    gListSaved = SavedCopy();
    gBackedUp = false;
    gMarked = false;
    gTouched = false;
    gRunTime = static_cast<long long>(kest::core::Now());
    gRunPid = static_cast<long>(getpid());
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        PATCHINFO &record = gPatchInfo[i];
        gSaved[i] = SavedCopy();
        struct stat st;
        // The name is relative, so the package's files must be in the current directory.
        if (access(record.file, F_OK) != 0) {
            record.fneedupdate = 0;
            if (record.frequired) {
                QLIB_LOG(LOG_ERR, "%s:%d Lake of %s for upgrade", record.file);
                return -1;
            }
            // The partition keeps its own copy of an optional image, which
            // must at least be readable.
            std::string onPartition = std::string(KEST_BOOT_MOUNT_POINT "/") + record.file;
            // ENOENT passes, as an optional image may be missing from both places; another error
            // means the partition cannot be read properly and ends the run.
            if (stat(onPartition.c_str(), &st) != 0 && errno != ENOENT) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to stat file %s", onPartition.c_str());
                return -1;
            }
            continue;
        }
        if (stat(record.file, &st) != 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): failed to stat file %s", record.file);
            return -1;
        }
        record.fneedupdate = 1;
    }
    return 0;
}
