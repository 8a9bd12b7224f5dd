/*
 * Carries out an action on the DDNS daemon, giving 1 when done, 0 when no daemon was found running
 * and -1 on failure. Start and restart both run the script's restart, whether or not the daemon
 * runs; stop and reload act only on a running one.
 */
#include <csignal>

#include "kest_net_service.h"
#include "kest_service_action.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

constexpr const char *kScript = "/usr/kest/etc/rc.d/S09DDNS.sh";

// Takes the caller's function and line so that the log names the failing place, and gives -1 for
// the caller to return directly.
int Failed(const char *function, int line, int action, int status)
{
    QLIBCLog(LOG_ERR, "%s(%d) : Failed to do action %d on DDNS daemon, return value=%d", function,
             line, action, status);
    return -1;
}

}  // namespace

int KESTServiceDDNSDaemonAction(int action)
{
    // An action outside the range counts as done: nothing runs and the answer is 1.
    if (action < KEST_SERVICE_STOP || action > KEST_SERVICE_RELOAD) {
        return 1;
    }
    if (action == KEST_SERVICE_START || action == KEST_SERVICE_RESTART) {
        int status = QLIBCProcExec(kScript, "restart", nullptr, nullptr, nullptr);
        return status == 0 ? 1 : Failed(__func__, __LINE__, action, status);
    }
    if (QLIBCProcIsRunning("/usr/kest/sbin/ddnsd") != 1) {
        return 0;
    }
    if (action == KEST_SERVICE_STOP) {
        int status = QLIBCProcExec(kScript, "stop", nullptr, nullptr, nullptr);
        return status == 0 ? 1 : Failed(__func__, __LINE__, action, status);
    }
    // The heartbeat daemon follows the address too, but it is not ours to fail on.
    if (QLIBCProcSignalByPidFile("/var/run/heartbeatd.pid", SIGHUP) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to [%s], ret=%d", "HUP /var/run/heartbeatd.pid", -1);
    }
    // Only this signal decides the result of a reload.
    int status = QLIBCProcSignalByPidFile("/var/run/ddnsd.pid", SIGHUP);
    return status == 0 ? 1 : Failed(__func__, __LINE__, action, status);
}
