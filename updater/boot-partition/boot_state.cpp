/*
 * Defines the process-wide state that the boot partition steps share.
 */
#include <sys/mount.h>
#include <unistd.h>

#include "boot_restore_mark.h"
#include "boot_state.h"

KEST_BOOT_OPS gKestBootOps = {mount, umount};

namespace updt::boot {

Hold gHold;
// Slot i tells what was saved for gPatchInfo[i].
SavedCopy gSaved[UPDT_PATCH_MAX];
SavedCopy gListSaved;
bool gBackedUp = false;
bool gMarked = false;
std::vector<RestoreMark> gPendingMarks;
bool gTouched = false;
long long gRunTime = 0;
long gRunPid = 0;

}  // namespace updt::boot
