#include <string>

#include "boot_restore_mark.h"
#include "qlib_log.h"
#include "updt_boot.h"
#include "updt_volume.h"

using namespace updt::boot;

int KESTBootRecoverPatch(void)
{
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
    const RestoreMark &mark = found.mark;
    const std::string stopped = RunOfMark(mark) + " stopped while it wrote the boot partition";
    std::string why;
    if (!MarkedSetIsWhole(mark, &why)) {
        return DropRestoreMark(stopped + ", and " + why) ? 0 : -1;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d %s: the images it replaced are put back from %s/%s",
             stopped.c_str(), mark.volume.c_str(), KEST_BOOT_BACKUP_DIR);
    return PutBackMarkedSet(mark) ? 0 : -1;
}
