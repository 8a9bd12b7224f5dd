#include <cstddef>
#include <string>
#include <vector>

#include "boot_restore_mark.h"
#include "boot_state.h"
#include "qlib_log.h"
#include "updt_boot.h"
#include "updt_volume.h"

using namespace updt::boot;

int KESTBootRecoverPatch(void)
{
    gPendingMarks.clear();
    MarkFound found;
    if (!FindRestoreMark(&found)) {
        return -1;
    }
    if (found.names.empty()) {
        return 0;
    }
    // A mark that cannot be honoured would stop every later run: it goes,
    // said so, and the run goes on from what the partition holds.
    if (!found.parsed) {
        std::string names;
        for (const std::string &name : found.names) {
            names += (names.empty() ? "" : ", ") + name;
        }
        return DropRestoreMark("the boot partition holds " + names +
                               ", which name no one set of saved images")
                   ? 0
                   : -1;
    }
    // Newest first: each set goes back onto the partition the one before it
    // found.
    for (size_t i = 0; i < found.marks.size(); ++i) {
        const RestoreMark &mark = found.marks[i];
        const std::string stopped = RunOfMark(mark) + " stopped while it wrote the boot partition";
        // Its copies may be on a disk taken out, or a pool not yet up: the
        // mark waits for a run that finds them.
        if (!MarkedVolumeIsThere(mark)) {
            gPendingMarks.assign(found.marks.begin() + static_cast<std::ptrdiff_t>(i),
                                 found.marks.end());
            QLIB_LOG(LOG_WARNING,
                     "%s:%d %s, and %s, which holds the images it replaced, is not there: the "
                     "restore mark stays for a run that finds it, and the boot partition keeps "
                     "what it holds: %s",
                     stopped.c_str(), mark.volume.c_str(), PartitionHolds().c_str());
            return 0;
        }
        std::string why;
        if (!MarkedSetIsWhole(mark, &why)) {
            return DropRestoreMark(stopped + ", and " + why) ? 0 : -1;
        }
        QLIB_LOG(LOG_WARNING, "%s:%d %s: the images it replaced are put back from %s/%s",
                 stopped.c_str(), mark.volume.c_str(), KEST_BOOT_BACKUP_DIR);
        if (!PutBackMarkedSet(mark)) {
            return -1;
        }
    }
    return 0;
}
