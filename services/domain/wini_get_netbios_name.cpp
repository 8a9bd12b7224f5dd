/*
 * Gives the NetBIOS name set in kSmbConf, or the host name when there is none. Buffers under 64
 * bytes are refused.
 */
#include <cstring>

#include "domain_files.h"
#include "kest_net_interface.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "wini.h"

int WINIGetNetbiosName(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 64) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d can't get HostName");
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    // The result has to exceed 1, so a 1 leads to the host name just as 0 or an error does.
    if (QLIBCFileGetKeyValue(kest::services::domain::kSmbConf, "netbios name", szBuf, cbBuf, 0) >
        1) {
        return 0;
    }
    char host[256] = "";
    if (KESTLnxGetHostname(host) != 1) {
        szBuf[0] = '\0';
        QLIB_LOG(LOG_ERR, "%s:%d can't get HostName");
        return -1;
    }
    // A longer host name is cut: with cbBuf 64, at most 63 bytes are copied.
    strncpy(szBuf, host, static_cast<size_t>(cbBuf) - 1);
    return 0;
}
