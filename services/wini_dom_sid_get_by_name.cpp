/*
 * Runs wbinfo for a domain, captures its text output and copies the SID from the first line that
 * begins with "SID". Output without a usable line of that kind ends in the not-found error.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "domain_internal.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tool_run.h"
#include "wini.h"

using namespace kest::services;

int WINIDomSidGetByName(const char *szDomain, char *szSid, int cbSid)
{
    QLIB_ARG_CHECK(NULL != szDomain, 0, -1);
    QLIB_ARG_CHECK(NULL != szSid && 0 < cbSid, cbSid, -1);
    std::vector<std::string> argv = {domain::kWbinfo, "-D", szDomain};
    ToolIo io;
    io.out = ToolIo::Out::kCapture;
    std::string output;
    if (ToolRun(argv, io, &output) < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Execute %s failed!", ToolCommandLine(argv).c_str());
        return -1;
    }
    for (const std::string &line : domain::Lines(output)) {
        if (line.compare(0, 3, "SID") != 0) {
            continue;
        }
        size_t colon = line.find(':');
        // A SID line without a colon ends the search; later lines are not tried.
        if (colon == std::string::npos) {
            break;
        }
        // Skips the colon and the one character after it: in "SID : S-1-5" the colon is at 4, so
        // the text from 6 is taken. The min keeps substr from throwing when the colon is the last
        // character.
        std::string sid = line.substr(std::min(colon + 2, line.size()));
        // Equality is refused too, as the NUL needs a byte: 40 characters need a cbSid of 41.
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
