/*
 * Gives back what this process holds of the boot partition: the install flag if it was raised,
 * then the semaphore.
 */
#include "boot_state.h"
#include "qlib_log.h"

using namespace updt::boot;

int KESTBootRelease(void)
{
    int result = 1;
    if (gHold.installFlag) {
        // Cleared before the write, so a second call does not write '0' again.
        gHold.installFlag = false;
        switch (WriteInstallFlag('0')) {
        case FlagWrite::Written:
            break;
        case FlagWrite::OpenFailed:
            QLIB_LOG(LOG_ERR, "%s(%d): failed to open %s", KEST_BOOT_INSTALL_FLAG);
            result = 0;
            break;
        case FlagWrite::ShortWrite:
            QLIB_LOG(LOG_ERR, "%s(%d): failed to dec refcnt on %s", KEST_BOOT_INSTALL_FLAG);
            result = 0;
            break;
        }
    }
    if (!KESTBootSemSignal()) {
        QLIBCLog(LOG_ERR, "Signal fail");
    }
    // A failed semaphore signal is only logged.
    return result;
}
