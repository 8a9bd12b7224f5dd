#include <cstring>
#include <initializer_list>

#include "kest_volume.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTUSBDiskIsReady(const char *szDisk)
{
    if (szDisk == nullptr) {
        return 0;
    }
    char state[32] = "";
    // The hot-plug handling writes the states as root: the reader takes only
    // root's own file, and anything else, like a missing file, tells of no
    // disk ready.
    int read = QLIBCFileGetKeyValue(KEST_USB_APPLY_STATE, szDisk, state, sizeof state, 0);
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
