/*
 * Reads one key of kDomainInfo into the caller's buffer and passes the lookup's result on
 * unchanged.
 */
#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "wini.h"

int WINIDomainInfoGet(const char *szKey, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != szKey, 0, -1);
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    return QLIBCFileGetKeyValue(kest::services::domain::kDomainInfo, szKey, szBuf, cbBuf, 0);
}
