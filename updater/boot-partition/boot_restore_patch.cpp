#include <vector>

#include "boot_restore_mark.h"
#include "boot_state.h"
#include "qlib_log.h"
#include "updt_boot.h"

using namespace updt::boot;

int KESTBootRestorePatch(void)
{
    // Nothing of this run reached the partition: it is as it was.
    if (!gTouched) {
        return 0;
    }
    // Only what this run saved goes back: a copy left in the folder by an
    // older run would put back images that were replaced long ago. Without
    // all of it, none goes back, which would mix the sets further.
    if (!Restorable()) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d this run saved no copies of the images it replaced: the boot "
                 "partition keeps the images it wrote");
        return -1;
    }
    // Marked until the whole old set is back, in place: a cut now is mended
    // by a later run, and no room for a second copy is needed.
    std::vector<MarkedFile> set;
    if (!MarkForRestore(&set)) {
        return -1;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d the images this run replaced are put back");
    return PutBackMarkedSet(set) ? 0 : -1;
}
