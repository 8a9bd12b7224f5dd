#include "domain_internal.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "outside-tools/tool_run.h"
#include "wini.h"

using namespace kest::services;

int KESTWinISearchLDAP(const char *szRealm)
{
    QLIB_ARG_CHECK(NULL != szRealm && '\0' != szRealm[0], 0, 0);
    ToolIo io;
    io.out = ToolIo::Out::kFile;
    io.file = domain::kKdcIp;
    if (ToolRun({domain::kNet, "lookup", "ldap", szRealm}, io) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d lookup ldap fail,name=%s", szRealm);
        return 0;
    }
    QLIB_LOG_FUNC(LOG_DEBUG, "%s(%d) net lookup ldap success.");
    return 1;
}
