#include "trust_checks.h"

#include "domain_files.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "wini.h"

namespace kest::services::domain {

bool TrustSupported()
{
    if (QLIBCConfIsSupported("supporttrustdomain") != 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
        return false;
    }
    return true;
}

bool TrustInfoAvailable()
{
    if (WINIIsSecurityAds() != 1) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return false;
    }
    if (!QLIBCFileExist(kTrustDomainInfo)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d trust domain info miss");
        return false;
    }
    return true;
}

bool FetchRunning(const char *pidFile)
{
    // Only root's own pid file names a fetch: the reader takes nothing else.
    return QLIBCProcPidFileRead(pidFile) >= 0;
}

}  // namespace kest::services::domain
