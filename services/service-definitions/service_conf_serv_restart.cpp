/*
 * Applies a set of restart flags in a fixed order: firewall rules first, then the router tool,
 * then a reload of the relay service if either flag was given. The first failure returns -1 and
 * skips the later steps. Flags with neither bit succeed without doing anything.
 */
#include <syslog.h>

#include "kest_firewall.h"
#include "kest_net_service.h"
#include "kest_service_conf.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

int KESTServiceConfServRestart(int restartFlags)
{
    QLIB_ARG_CHECK(restartFlags >= 1 && restartFlags <= 31, restartFlags, -1);
    if ((restartFlags & KEST_SERVICE_RESTART_FIREWALL) && KESTFWRulesReloadDefault() < 0) {
        return -1;
    }
    if (restartFlags & KEST_SERVICE_RESTART_ROUTER) {
        int status = QLIBCProcExec(KEST_ROUTER_TOOL, "--hup", nullptr, nullptr, nullptr);
        if (status != 0) {
            // Only a positive status sets an error code here; a negative one leaves the current
            // error as it is.
            if (status > 0) {
                QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            }
            QLIB_LOG(LOG_ERR, "%s:%d %s failed!" QLIB_ERR_FMT, KEST_ROUTER_TOOL " --hup",
                     QLIB_ERR_ARGS);
            return -1;
        }
    }
    if (restartFlags & (KEST_SERVICE_RESTART_FIREWALL | KEST_SERVICE_RESTART_ROUTER)) {
        QLIBNetService(KEST_SERVICE_RELAY, KEST_SERVICE_RELOAD,
                       nullptr);  // its answer changes nothing here
    }
    return 0;
}
