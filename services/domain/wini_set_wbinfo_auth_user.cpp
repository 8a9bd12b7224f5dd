/*
 * Hands the account for wbinfo to the net tool's setauthuser command and reports only whether that
 * exited with 0.
 */
#include <string>

#include "domain_files.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

int WINISetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword)
{
    if (szDomain == nullptr || szUser == nullptr || szPassword == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIBCLog(LOG_ERR, "set auth user parameter fail");
        return -1;
    }
    kest::core::RunOptions io;
    // The password goes in through standard input, because command arguments can show up in
    // process listings.
    io.input = std::string(szPassword) + "\n";
    if (kest::core::Run({domain::kNet, "setauthuser", "-U", szUser}, io).ExitCode() != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
