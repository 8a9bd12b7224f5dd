/*
 * Has the net tool look up the LDAP servers of a realm and write its output straight into a file.
 */
#include "domain_files.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

int KESTWinISearchLDAP(const char *szRealm)
{
    // Here 0 means failure and 1 success, unlike the calls that return -1 and 0.
    QLIB_ARG_CHECK(NULL != szRealm && '\0' != szRealm[0], 0, 0);
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kFile;
    io.outFile = domain::kKdcIp;
    if (kest::core::Run({domain::kNet, "lookup", "ldap", szRealm}, io).ExitCode() != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d lookup ldap fail,name=%s", szRealm);
        return 0;
    }
    QLIB_LOG_FUNC(LOG_DEBUG, "%s(%d) net lookup ldap success.");
    return 1;
}
