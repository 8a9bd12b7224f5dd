/*
 * Checks that the account of a join record can get a Kerberos ticket. Each pass writes the
 * configuration through WINICreateKrb5Conf, runs the time sync for the realm and then kinit with
 * the password. A failed first pass is repeated only when useAddresses is 1. The result is 0 for a
 * ticket and -1 otherwise, with the reason kept as state under kStep once the arguments have
 * passed.
 */
#include <string>
#include <vector>

#include "domain_files.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_checks.h"
#include "text_lines.h"
#include "wini.h"

using namespace kest::services;

namespace {

constexpr char kStep[] = "WINIDoKrb5Login";

}  // namespace

int WINIDoKrb5Login(const WINI_JOIN_INFO *pCopy, int useAddresses)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    QLIB_ARG_CHECK(NULL != pCopy->szUser && NULL != pCopy->szPassword, 0, -1);
    // The loop needs no condition, as each pass returns or continues, and continuing requires
    // firstAttempt to be 1. There are two passes at most.
    for (int firstAttempt = 1;; firstAttempt = 0) {
        if (WINICreateKrb5Conf(pCopy, useAddresses, firstAttempt) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d can't create krb5 conf");
            WINIState1Set(kStep, domain::kErrorSystem);
            return -1;
        }
        // Kerberos fails when the clocks are too far apart, so this precedes kinit. Its result is
        // not looked at, so a failed sync does not end the login by itself.
        kest::core::Run({domain::kSyncDcTime, pCopy->szRealm});

        std::vector<std::string> argv = {domain::kKinit,
                                         std::string(pCopy->szUser) + "@" + pCopy->szRealm};
        kest::core::RunOptions io;
        io.err = kest::core::RunOptions::Err::kCapture;
        io.input = std::string(pCopy->szPassword) + "\n";
        std::string errors;
        int status = kest::core::Run(argv, io, &errors).ExitCode();
        // A negative status ends the login at once, even on a first pass that could otherwise be
        // repeated.
        if (status < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            QLIB_LOG(LOG_ERR, "%s:%d %s fail", kest::core::CommandText(argv).c_str());
            WINIState1Set(kStep, domain::kErrorSystem);
            return -1;
        }
        // A ticket needs both: no complaint and a successful exit.
        std::vector<std::string> lines = kest::core::SplitLines(errors.substr(0, 1023));
        if (lines.empty() && status == 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d kinit success");
            return 0;
        }
        if (useAddresses == 1 && firstAttempt) {
            continue;
        }
        // The first line of the complaint becomes the reason. If kinit is silent and exits with 1,
        // it reads "kinit exit status 1".
        std::string failure =
            lines.empty() ? "kinit exit status " + std::to_string(status) : lines[0];
        // A trailing carriage return is a control character, so TextSafe would refuse the whole
        // line and the state would lose the actual reason.
        if (!failure.empty() && failure.back() == '\r') {
            failure.pop_back();
        }
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d kinit failed %s", failure.c_str());
        WINIState1Set(kStep, domain::TextSafe(failure) ? failure.c_str() : domain::kErrorSystem);
        return -1;
    }
}
