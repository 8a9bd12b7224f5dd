#include <string>

#include "boot_restore_mark.h"
#include "boot_state.h"
#include "qlib_log.h"
#include "updt_boot.h"

using namespace updt::boot;

int KESTBootRestorePatch(void)
{
    // Nothing of this run reached the images: they are as they were, and
    // a mark the run made names nothing to put back.
    if (!gTouched) {
        return !gMarked || ClearRestoreMark() ? 0 : -1;
    }
    // Only what this run saved goes back: a copy left in the folder by an
    // older run would put back images that were replaced long ago. Without
    // all of it, none goes back, which would mix the sets further.
    if (const char *unsaved = Unsaved()) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d this run saved no copy of %s: the boot partition keeps the images it "
                 "wrote",
                 unsaved);
        return -1;
    }
    // Marked until the whole old set is back, in place: a cut now is mended
    // by a later run, and no room for a second copy is needed.
    RestoreMark mark;
    if (!MarkForRestore(&mark)) {
        return -1;
    }
    std::string why;
    if (!MarkedSetIsWhole(mark, &why)) {
        DropRestoreMark("the images this run replaced cannot be put back: " + why);
        return -1;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d the images this run replaced are put back");
    return PutBackMarkedSet(mark) ? 0 : -1;
}
