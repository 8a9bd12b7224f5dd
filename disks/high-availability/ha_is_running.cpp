#include <fcntl.h>

#include "file_trust.h"
#include "kest_ha.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "unique_fd.h"

namespace {

// A marker in /tmp counts only as root's own file: whatever else is there
// is put aside and counts as missing.
bool HaMarkerStands(const char *path)
{
    return kest::core::TrustOrPutAside(path) == kest::core::Trust::kTrusted;
}

}  // namespace

int KESTHAIsRunning(void)
{
    if (HaMarkerStands(KEST_HA_RUNNING_MARKER)) {
        return 1;
    }
    if (HaMarkerStands(KEST_HA_NOT_RUNNING_MARKER)) {
        return 0;
    }
    if (QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "support_ha", "yes", 0) == 1 &&
        QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "runha", "yes", 0) == 1) {
        return 1;
    }
    // Later calls, of every process, stop at the marker.
    kest::base::UniqueFd marker(
        kest::core::OpenOwnedOrNew(KEST_HA_NOT_RUNNING_MARKER, O_WRONLY, 0644));
    return 0;
}
