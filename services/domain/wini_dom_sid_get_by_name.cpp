/*
 * Asks wbinfo about a domain and copies the SID found in its output to the caller's buffer.
 * KESTDomSidGet may call it twice with different names, so a miss is an ordinary result there.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

int WINIDomSidGetByName(const char *szDomain, char *szSid, int cbSid)
{
    QLIB_ARG_CHECK(NULL != szDomain, 0, -1);
    QLIB_ARG_CHECK(NULL != szSid && 0 < cbSid, cbSid, -1);
    std::vector<std::string> argv = {domain::kWbinfo, "-D", szDomain};
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // Only a negative status fails here. After a non-zero exit the output is still parsed, and
    // without a SID it ends as DOMAIN_SID_NOT_FOUND.
    if (kest::core::Run(argv, io, &output).ExitCode() < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Execute %s failed!", kest::core::CommandText(argv).c_str());
        return -1;
    }
    std::string sid;
    if (domain::DomainInfoSid(output, &sid)) {
        // The NUL needs a byte as well: a SID of 40 characters takes a cbSid of at least 41.
        if (sid.size() >= static_cast<size_t>(cbSid)) {
            QLIB_ERR_SET(QLIB_ERR_NO_SPACE);
            return -1;
        }
        memcpy(szSid, sid.c_str(), sid.size() + 1);
        return 0;
    }
    QLIB_ERR_SET(QLIB_ERR_DOMAIN_SID_NOT_FOUND);
    return -1;
}
