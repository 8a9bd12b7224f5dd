/*
 * Reads the workgroup value from smb.conf into the caller's buffer, which is cleared beforehand.
 */
#include <cstring>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "wini.h"

int WINIWorkgroupGet(char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (QLIBCFileGetKeyValue(kest::services::domain::kSmbConf, "workgroup", szBuf, cbBuf, 0) < 0) {
        // Drops whatever a failed read may have left, so the caller gets an empty string with the
        // -1.
        szBuf[0] = '\0';
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
