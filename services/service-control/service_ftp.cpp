/*
 * Stores the FTP switch in runftpd first, then runs the script; a failed write returns before the
 * script is touched.
 */
#include "kest_service_action.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_proc.h"

int KESTServiceFTP(int on)
{
    if (on != 0 && on != 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCINFOSetKeyValue("runftpd", on ? "yes" : "no") != 0) {
        return -1;
    }
    int status = QLIBCProcExec("/usr/kest/etc/rc.d/S99ftpd.sh", on ? "start" : "stop", nullptr,
                               nullptr, nullptr);
    // A positive status, such as 1, still gives 0.
    return status < 0 ? -1 : 0;
}
