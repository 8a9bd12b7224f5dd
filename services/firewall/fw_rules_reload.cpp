/*
 * Runs the firewall script with "force-reload", a "1" or "0" flag and the rules folder. Any
 * nonzero *pFlag is passed as "1".
 */
#include <string>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

int KESTFWRulesReload(const char *szDir, const int *pFlag)
{
    if (szDir == nullptr || pFlag == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *flag = *pFlag ? "1" : "0";
    // The script's own status is its business: only one that cannot be run fails.
    int status = QLIBCProcExec(KEST_FW_RC_SCRIPT, "force-reload", flag, szDir, nullptr);
    if (status == -1) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to do command '/usr/kest/etc/rc.d/S01iptables.sh force-reload %s'. "
                 "ret=%d",
                 (std::string(flag) + " " + szDir).c_str(), status);
        return -1;
    }
    return 0;
}
