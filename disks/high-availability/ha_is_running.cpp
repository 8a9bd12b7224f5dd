#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_handles.h"
#include "file_io.h"
#include "kest_ha.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTHAIsRunning(void)
{
    if (QLIBCFileExist(KEST_HA_RUNNING_MARKER) == 1) {
        return 1;
    }
    // Anything at the name answers, a link included: it is never written through.
    struct stat st;
    if (lstat(KEST_HA_NOT_RUNNING_MARKER, &st) == 0) {
        return 0;
    }
    if (QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "support_ha", "yes", 0) == 1 &&
        QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "runha", "yes", 0) == 1) {
        return 1;
    }
    // Later calls, of every process, stop at the marker.
    kest::core::UniqueFd marker(kest::core::OpenNoFollow(KEST_HA_NOT_RUNNING_MARKER, O_WRONLY | O_CREAT | O_EXCL));
    return 0;
}
