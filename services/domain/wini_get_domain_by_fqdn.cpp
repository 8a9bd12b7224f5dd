/*
 * Looks up the entry for a trusted domain's FQDN in kTrustDomainInfo. The name is upper-cased
 * first, so the caller's spelling does not matter. Support is tested before the arguments, so an
 * unsupported model reports that first.
 */
#include <string>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "text_checks.h"
#include "trust_checks.h"
#include "wini.h"

using namespace kest::services;

int WINIGetDomainByFQDN(const char *szFQDN, char *szBuf, int cbBuf)
{
    if (!domain::TrustSupported()) {
        return -1;
    }
    QLIB_ARG_CHECK(NULL != szFQDN && '\0' != szFQDN[0], 0, -1);
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    if (!domain::TrustInfoAvailable()) {
        return -1;
    }
    std::string upper;
    if (!domain::Upper(szFQDN, &upper)) {
        return -1;
    }
    // A lookup result of 0 counts as a failure too, and positive ones become 0.
    return QLIBCFileGetKeyValue(domain::kTrustDomainInfo, upper.c_str(), szBuf, cbBuf, 0) > 0 ? 0
                                                                                              : -1;
}
