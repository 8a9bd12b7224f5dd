/*
 * Gates the trusted-domain lookups and tells whether a fetch of domain names is under way. The two
 * gates set the error their caller passes on, while FetchPid and FetchRunning report through their
 * result alone.
 */
#include "trust_checks.h"

#include <string>
#include <sys/stat.h>

#include "domain_files.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "unique_fd.h"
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
    // The mode is tested before the file, so a machine outside ADS mode gets NOT_FOUND with no log
    // line, whatever files it holds.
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

int FetchPid(const char *pidFile)
{
    kest::base::UniqueFd fd(kest::core::OpenSharedRead(pidFile));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || st.st_nlink != 1) {
        return -1;
    }
    // The /proc/self/fd path leads to the file already checked, even if pidFile has been replaced
    // since; descriptor 5 is read as /proc/self/fd/5.
    int pid = QLIBCProcPidFileRead(("/proc/self/fd/" + std::to_string(fd.Get())).c_str());
    return pid < 0 ? -1 : pid;
}

bool FetchRunning(const char *pidFile)
{
    return FetchPid(pidFile) >= 0;
}

}  // namespace kest::services::domain
