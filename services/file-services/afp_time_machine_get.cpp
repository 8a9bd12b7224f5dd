/*
 * Copies the name of the Time Machine target share into the caller's buffer: 1 when there is one,
 * 0 when none is set, -1 on failure.
 */
#include <cstdio>

#include "kest_afp.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

int KESTAFPTimeMachineGet(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    std::string share;
    int found = kest::services::SettingRead(QLIB_INFO_CONF, "time_machine_share", 492, &share);
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileGetKeyValue 'time_machine_share', errno=0x%X",
                 QLIBCErrGet());
        return -1;
    }
    // A missing key and an empty value both mean no target. szBuf is left untouched, so callers
    // must look at the result before using it.
    if (share.empty()) {
        QLIB_LOG(LOG_DEBUG, "%s:%d key time_machine_share is not found");
        return 0;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", share.c_str());
    return 1;
}
