/*
 * Reports whether AFP is running: 0 if runafp is missing, unreadable or "no" in any letter case,
 * otherwise the result of the pid file check.
 */
#include <strings.h>

#include "kest_afp.h"
#include "qlib_info.h"
#include "qlib_proc.h"
#include "settings-files/settings_read.h"

int KESTAFPIsRunning(void)
{
    std::string run;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "runafp", 512, &run) <= 0 ||
        strcasecmp(run.c_str(), "no") == 0) {
        return 0;
    }
    return QLIBCProcIsAliveByPidFile("/var/run/afpd.pid");
}
