/*
 * Runs the net tool's getauthuser command and splits the first line of its output into domain,
 * user and password. The parts are copied in that order and the first that does not fit stops the
 * rest, so buffers before it may already be filled when the call fails.
 */
#include <cstring>
#include <string>

#include "domain_internal.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tool_run.h"
#include "wini.h"

using namespace kest::services;

namespace {

bool CopyPart(const std::string &part, char *buffer, int size, const char *what)
{
    // The size must be positive, which the caller checks beforehand, because the cast would turn a
    // negative one into a huge limit. An 8-byte buffer takes at most 7 characters and the NUL.
    if (part.size() >= static_cast<size_t>(size)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        QLIB_LOG(LOG_ERR, "%s:%d get auth user, %s buffer size not enough", what);
        return false;
    }
    memcpy(buffer, part.c_str(), part.size() + 1);
    return true;
}

}  // namespace

int WINIGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass,
                          int cbPass)
{
    if (szDomain == nullptr || cbDomain < 1 || szUser == nullptr || cbUser < 1 || szPass == nullptr ||
        cbPass < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d get auth user parameter fail");
        return -1;
    }
    ToolIo io;
    io.out = ToolIo::Out::kCapture;
    std::string output;
    if (ToolRun({domain::kNet, "getauthuser"}, io, &output) < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d get auth user fail");
        return -1;
    }
    std::vector<std::string> lines = domain::Lines(output);
    // domain\user%password
    size_t backslash = lines.empty() ? std::string::npos : lines[0].find('\\');
    // Covers both empty output and a first line that has no backslash.
    if (backslash == std::string::npos) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d verify auth user fail");
        return -1;
    }
    const std::string &line = lines[0];
    // The search starts after the backslash and stops at the first percent sign, so a password may
    // contain "%" but a user name may not.
    size_t percent = line.find('%', backslash + 1);
    // In CORP\joe%pw the backslash is at 4 and the percent at 8, so the user has 8 - 4 - 1 = 3
    // characters. Without a percent the user runs to the end of the line.
    std::string user = line.substr(backslash + 1, percent == std::string::npos ? std::string::npos
                                                                               : percent - backslash - 1);
    // A line without a percent still succeeds, and szPass then keeps its earlier contents.
    bool copied = CopyPart(line.substr(0, backslash), szDomain, cbDomain, "domain") &&
                  CopyPart(user, szUser, cbUser, "user") &&
                  (percent == std::string::npos ||
                   CopyPart(line.substr(percent + 1), szPass, cbPass, "pass"));
    return copied ? 0 : -1;
}
