/*
 * Gives the caller the list of KDC servers held in the kKdcIp file, returning 1, or -1 when the
 * file cannot be read or yields no server.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "file_io.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

int KESTWinIGetKDCIP(char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    // Cleared first, so the buffer reads as an empty string after the failures below.
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    std::string file;
    if (!kest::core::ReadWholeFile(domain::kKdcIp, &file)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) open %s failed", domain::kKdcIp);
        return -1;
    }
    // Whole servers only: a list cut inside one would name another host.
    std::string list = domain::KdcServerList(file, static_cast<size_t>(cbBuf));
    if (list.empty()) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // This copy has no check of its own and relies on KdcServerList keeping the list and its NUL
    // within cbBuf.
    memcpy(szBuf, list.c_str(), list.size() + 1);
    return 1;
}
