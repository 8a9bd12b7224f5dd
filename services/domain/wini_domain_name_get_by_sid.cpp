/*
 * Turns a SID into an account name by running wbinfo and parsing its output. The buffer is written
 * only after the run, the parsing and the size check have all succeeded.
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

int KESTDomainNameGetBySid(const char *szSid, char *szName, int cbName)
{
    QLIB_ARG_CHECK(NULL != szSid, 0, -1);
    QLIB_ARG_CHECK(NULL != szName && 0 < cbName, cbName, -1);
    std::vector<std::string> argv = {domain::kWbinfo, "-s", szSid};
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // A non-zero exit is not a failure yet; what wbinfo printed decides below.
    if (kest::core::Run(argv, io, &output).ExitCode() < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d %s fail.", kest::core::CommandText(argv).c_str());
        return -1;
    }
    std::string name;
    // Empty output is kept apart from output that cannot be parsed: the first sets NOT_FOUND, the
    // second BAD_FORMAT.
    if (output.empty()) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d wbinfo Get name fail. sid=%s", szSid);
        return -1;
    }
    // "DOMAIN\name <type number>"
    if (!domain::SidAccountName(output, &name)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // Equal sizes fail too, because the NUL is copied along: 16 characters need a cbName of 17.
    if (name.size() >= static_cast<size_t>(cbName)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    memcpy(szName, name.c_str(), name.size() + 1);
    return 0;
}
