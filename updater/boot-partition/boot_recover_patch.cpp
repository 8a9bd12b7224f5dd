#include <vector>

#include "boot_restore_mark.h"
#include "qlib_log.h"
#include "updt_boot.h"

using namespace updt::boot;

int KESTBootRecoverPatch(void)
{
    std::vector<MarkedFile> set;
    int found = ReadRestoreMark(&set);
    if (found <= 0) {
        return found;
    }
    QLIB_LOG(LOG_WARNING,
             "%s:%d an earlier run stopped while it wrote the boot partition: the "
             "images it replaced are put back");
    return PutBackMarkedSet(set) ? 0 : -1;
}
