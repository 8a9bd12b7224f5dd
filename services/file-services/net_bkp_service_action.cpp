/*
 * Starts or stops network backup by running the rsync and backup daemon scripts in turn, then the
 * SSH script if the defaults file has supportssh set to "yes". The first failure ends the
 * sequence.
 */
#include "kest_ftp.h"
#include "kest_net_service.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_proc.h"
#include "settings-files/settings_read.h"

namespace {

int Run(const char *script, const char *word)
{
    return QLIBCProcExec(script, word, nullptr, nullptr, nullptr) < 0 ? -1 : 0;
}

}  // namespace

int KESTNetBkpServiceAction(int action)
{
    if (action != KEST_SERVICE_STOP && action != KEST_SERVICE_START) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *word = action == KEST_SERVICE_STOP ? "stop" : "start";
    if (Run("/usr/kest/etc/rc.d/S84rsyncd.sh", word) < 0 ||
        Run("/usr/kest/etc/rc.d/S85kestnetbkpd.sh", word) < 0) {
        return -1;
    }
    std::string ssh;
    int found = kest::services::SettingRead(QLIB_INFO_DEFAULTS_CONF, "supportssh", 16, &ssh);
    // A value too long for the 16-byte limit cannot be "yes", so it is treated as no SSH support
    // and not as an error.
    if (found < 0 && QLIBCErrGet() != QLIB_ERR_BUFFER_TOO_SMALL) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (ssh != "yes") {
        return 0;
    }
    // Stopping network backup asks for a restart of sshd, not a stop.
    return Run("/usr/kest/etc/rc.d/S95sshd.sh", action == KEST_SERVICE_STOP ? "restart" : "start");
}
