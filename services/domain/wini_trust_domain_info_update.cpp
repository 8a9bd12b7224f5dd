/*
 * Refreshes what is stored about trusted domains: the verbose wbinfo report goes to one file, and
 * the list of usable domain names to another. The plain wbinfo listing supplies the candidates.
 * Each is kept if it is the joined domain or, in ads mode, if it authenticates within a time
 * limit. The list is replaced only at the end, so an earlier failure leaves the old one in place.
 */
#include <string>

#include "domain_files.h"
#include "file_replace.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "shared_names.h"
#include "text_checks.h"
#include "text_lines.h"
#include "trust_checks.h"
#include "wini.h"

using namespace kest::services;

namespace {

// A tool run under a time limit: true for exit status 0 in time.
bool AnswersInTime(unsigned long seconds, const char *a1, const char *a2, const char *a3 = nullptr,
                   const char *a4 = nullptr, const char *a5 = nullptr)
{
    // Cleared first, so that a timeout left over from an earlier call is not taken for one of this
    // run.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    int status = QLIBCProcTimedExecWithEnv(seconds, domain::kNet, a1, a2, a3, a4, a5,
                                           static_cast<const char *>(nullptr));
    bool timedOut = QLIBCErrGet() == QLIB_ERR_TIMEOUT;
    // Cleared again, so that a failed probe does not leave its error code behind for the caller.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    return status == 0 && !timedOut;
}

// Whether the domain authenticates the appliance; when not, the log says
// which part of the way to it failed.
bool Authenticates(const std::string &name, const std::string &fqdn, bool joined)
{
    const char *host = fqdn.c_str();
    // The joined domain is asked without naming a host; another domain needs its full name after
    // -S.
    if (joined ? AnswersInTime(30, "ads", "auth", "-P")
               : AnswersInTime(30, "ads", "auth", "-S", host, "-P")) {
        return true;
    }
    // The probes step back from the failed login: if "ads info" answers, the login was at fault;
    // if only the DC lookup answers, LDAP was; otherwise the DNS check is blamed. The limits add
    // up to 30 + 5 + 5 = 40 seconds for one domain.
    if (joined ? AnswersInTime(5, "ads", "info") : AnswersInTime(5, "ads", "info", "-S", host)) {
        QLIB_LOG(LOG_ERR, "%s:%d domain [%s] auth/bind fail", name.c_str());
    } else if (AnswersInTime(5, "lookup", "DC", host)) {
        QLIB_LOG(LOG_ERR, "%s:%d domain [%s] LDAP service fail", name.c_str());
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d domain [%s] DNS check LDAP srv fail", name.c_str());
    }
    return false;
}

}  // namespace

int WINITrustDomainInfoUpdate(void)
{
    if (!domain::TrustSupported()) {
        return -1;
    }
    // The fetchers read domain_list while they run.
    if (domain::FetchRunning(KEST_DOMAIN_USER_PID_FILE) ||
        domain::FetchRunning(KEST_DOMAIN_GROUP_PID_FILE)) {
        // A running fetch is no error: the update is skipped, and both files stay as they are.
        return 0;
    }
    kest::core::RunOptions verbose;
    verbose.out = kest::core::RunOptions::Out::kFile;
    verbose.outFile = domain::kTrustDomainInfo;
    if (kest::core::Run({domain::kWbinfo, "-e", "--verbose"}, verbose).ExitCode() != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d can't get domain trust info " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    kest::core::RunOptions listing;
    listing.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // Captured this time, as the names are needed one per line. Unlike the verbose run, only a
    // negative exit code fails.
    if (kest::core::Run({domain::kWbinfo, "-e"}, listing, &output).ExitCode() < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d can't get domain trust list " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    bool ads = WINIIsSecurityAds() == 1;
    std::string list;
    for (const std::string &name : kest::core::SplitLines(output)) {
        if (name.empty()) {
            continue;
        }
        // The names become file and table names.
        if (!domain::NameSafeInPath(name)) {
            QLIB_LOG(LOG_ERR, "%s:%d refused the domain name [%s]", name.c_str());
            continue;
        }
        // Joined means that the name equals the workgroup in smb.conf, ignoring case.
        bool joined = WINIIsJoinedDomain(name.c_str()) == 1;
        char fqdn[256] = "";
        // Suppose A is joined and B and C are trusted, in ads mode: if only B authenticates, the
        // list is "A" and "B". Outside ads mode no domain is probed and only A remains.
        if (ads && WINIGetFQDNByDomain(name.c_str(), fqdn, sizeof fqdn) == 0 &&
            Authenticates(name, fqdn, joined)) {
            list += name + "\n";
        } else if (joined) {
            list += name + "\n";
        }
    }
    // If no name was kept, the list is replaced with an empty one.
    if (kest::core::ReplaceFile(domain::kDomainList, list) != kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
