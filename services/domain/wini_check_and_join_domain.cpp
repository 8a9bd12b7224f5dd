/*
 * Joins a domain by writing a short-lived Samba configuration to kSmbAds, running the net tool
 * with it and removing it again. WINICheckAndJoinDomain first refuses unsuitable texts, then
 * JoinConfiguration builds the content and Join runs the tool. In ADS mode a failed first try is
 * repeated against the servers of the DC list. Failures past the argument checks are recorded as
 * state under kStep.
 */
#include <cctype>
#include <string>
#include <unistd.h>
#include <vector>

#include "domain_files.h"
#include "file_replace.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_checks.h"
#include "text_lines.h"
#include "wini.h"

using namespace kest::services;

namespace {

constexpr char kStep[] = "WINICheckAndJoinDomain";

std::string JoinConfiguration(const WINI_JOIN_INFO &copy, int ads, int signing)
{
    // Values go in unescaped, so JoinTextsSafe has to run first: a newline inside the realm, for
    // instance, would begin a setting of its own.
    std::string text = "[global]\n";
    if (ads) {
        text += "security=ads\n";
        text += std::string("workgroup=") + copy.szWorkgroup + "\n";
        if (signing) {
            text += "client ldap sasl wrapping=sign\n";
        }
        text += std::string("realm=") + copy.szRealm + "\n";
    } else {
        text += "security=domain\n";
        text += std::string("workgroup=") + copy.szWorkgroup + "\n";
        text += "realm=*\n";
        text += "client NTLMv2 auth=no\n";
    }
    if (copy.szDCList[0] != '\0') {
        text += std::string("password server=") + copy.szDCList + "\n";
    }
    return text;
}

// A DC-list entry the join may name with -S: a host name or address with an
// optional port, no wildcard.
bool ServerOption(const std::string &entry)
{
    // The unsigned type matters because isalnum is undefined for negative values other than EOF.
    // "dc1.lan:389" passes, while "*" and an empty entry do not.
    for (unsigned char c : entry) {
        if (!isalnum(c) && c != '.' && c != '-' && c != ':') {
            return false;
        }
    }
    return !entry.empty();
}

bool Join(const WINI_JOIN_INFO &copy, int ads)
{
    std::vector<std::string> argv = {domain::kNet, ads ? "ads" : "rpc", "join", "-U", copy.szUser,
                                     "-s",         domain::kSmbAds};
    kest::core::RunOptions io;
    // Appending keeps the output of the first try when the retries below write to the same file.
    io.out = kest::core::RunOptions::Out::kAppend;
    io.err = kest::core::RunOptions::Err::kWithOutput;
    io.outFile = domain::kLastJoinInfo;
    io.outFileMode = 0600;
    // The password goes in through standard input, so unlike the user name it does not show in the
    // process's argument list.
    io.input = std::string(copy.szPassword) + "\n";
    if (kest::core::Run(argv, io).ExitCode() == 0) {
        return true;
    }
    if (!ads) {
        return false;
    }
    std::vector<std::string> servers =
        kest::core::Split(copy.szDCList, ",", kest::core::EmptyFields::kSkip);
    // The list is walked from its end: for "dc1,dc2,*" the wildcard is passed over, then dc2 is
    // tried and dc1 last.
    for (auto server = servers.rbegin(); server != servers.rend(); ++server) {
        if (!ServerOption(*server)) {
            continue;
        }
        // Each retry starts from a copy of the first command, so one server's -S does not carry
        // over to the next.
        std::vector<std::string> retry = argv;
        retry.insert(retry.end(), {"-S", *server});
        if (kest::core::Run(retry, io).ExitCode() == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int WINICheckAndJoinDomain(const WINI_JOIN_INFO *pCopy, int ads, int signing)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    QLIB_ARG_CHECK(NULL != pCopy->szUser && NULL != pCopy->szPassword, 0, -1);
    if (!domain::JoinTextsSafe(*pCopy)) {
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    int rc = -1;
    if (kest::core::ReplaceFile(domain::kSmbAds, JoinConfiguration(*pCopy, ads, signing)) !=
        kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d write smb.ads fail");
        WINIState1Set(kStep, domain::kErrorSystem);
    } else if (!Join(*pCopy, ads)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        WINIState1Set(kStep, "join domain fail");
    } else {
        QLIB_LOG(LOG_DEBUG, "%s:%d joined domain %s", signing ? "with signing" : "");
        rc = 0;
    }
    // Success, a failed write and a failed join all come through here, so the configuration does
    // not outlive the call. The returns further up happen before it is written.
    unlink(domain::kSmbAds);
    return rc;
}
