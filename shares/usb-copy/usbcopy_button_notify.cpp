/*
 * Signals the USB copy daemon whether copying is possible, on systems that have a USB or SD copy
 * feature.
 */
#include <csignal>

#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_proc.h"

int KESTUsbCopyButtonNotify(int sig)
{
    const char *defaults = QLIB_INFO_DEFAULTS_CONF;
    if (QLIBCFileCheckKeyValue(defaults, "usbcopy", "yes", 0) != 1 &&
        QLIBCFileCheckKeyValue(defaults, "sdcopy", "yes", 0) != 1) {
        return -1;
    }
    if (sig != KEST_USBCOPY_CAN_COPY && sig != KEST_USBCOPY_CANNOT_COPY) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int pid = QLIBCProcPidFileRead(KEST_USBCOPY_DAEMON_PID);
    // A pid of 0 or below must not reach kill, which would signal a process group or many
    // processes instead of one daemon.
    if (pid <= 0 || kill(pid, sig) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
