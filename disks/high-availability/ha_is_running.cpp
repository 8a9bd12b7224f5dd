#include "file_trust.h"
#include "kest_ha.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTHAIsRunning(void)
{
    // A marker in /tmp counts only as root's own file: whatever else is there
    // counts as missing.
    if (kest::core::SharedMarker(KEST_HA_RUNNING_MARKER)) {
        return 1;
    }
    if (kest::core::SharedMarker(KEST_HA_NOT_RUNNING_MARKER)) {
        return 0;
    }
    if (QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "support_ha", "yes", 0) == 1 &&
        QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "runha", "yes", 0) == 1) {
        return 1;
    }
    // Later calls, of every process, stop at the marker.
    kest::core::SetSharedMarker(KEST_HA_NOT_RUNNING_MARKER);
    return 0;
}
