#include <cstring>
#include <initializer_list>

#include "file_trust.h"
#include "kest_volume.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTUSBDiskIsReady(const char *szDisk)
{
    if (szDisk == nullptr) {
        return 0;
    }
    char state[32] = "";
    // The hot-plug handling writes the states as root: anything else at the
    // name is put aside and, like a missing file, tells of no disk ready.
    int read = kest::core::TrustOrPutAside(KEST_USB_APPLY_STATE) == kest::core::Trust::kTrusted
                   ? QLIBCFileGetKeyValue(KEST_USB_APPLY_STATE, szDisk, state, sizeof state, 0)
                   : -1;
    if (read < 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to get usb disk [%s] status", szDisk);
        return 0;
    }
    for (const char *busy : {"fail", "fsck", "formatting", "init"}) {
        if (read > 0 && strcmp(state, busy) == 0) {
            return 0;
        }
    }
    return 1;
}
