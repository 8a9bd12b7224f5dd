#include <sys/mount.h>
#include <unistd.h>

#include "boot_state.h"

KEST_BOOT_OPS gKestBootOps = {mount, umount};

namespace updt::boot {

Hold gHold;
Saved gSaved[UPDT_PATCH_MAX];
Saved gListSaved = Saved::Unknown;
bool gTouched = false;

}  // namespace updt::boot
