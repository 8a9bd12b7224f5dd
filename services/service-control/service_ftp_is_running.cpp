/*
 * Looks for an ftpd process only when runftpd is on; otherwise the result of the setting read is
 * the answer.
 */
#include "kest_service_action.h"
#include "process_pattern.h"
#include "qlib_proc.h"
#include "settings-files/settings_read.h"

int KESTServiceFTPIsRunning(void)
{
    int enabled = kest::services::SettingIsYesLocked("runftpd", 5, 20);
    if (enabled != 1) {
        return enabled;
    }
    // One slot will do, since only a count above zero matters.
    int pids[1];
    int count = QLIBCPs(kest::services::ProgramPattern("ftpd").c_str(), pids, 1);
    if (count < 0) {
        return -1;
    }
    return count > 0 ? 1 : 0;
}
