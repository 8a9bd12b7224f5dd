/*
 * Runs the net tool's getauthuser, parses the captured output into an account and copies domain,
 * user and password into three caller buffers, each with its own size. The result is 0 or -1.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

namespace {

bool CopyPart(const std::string &part, char *buffer, int size, const char *what)
{
    // Equal sizes fail too, because the NUL needs a byte: a size of 8 takes at most 7 characters.
    // A part that is too long is refused, not cut.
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
    if (szDomain == nullptr || cbDomain < 1 || szUser == nullptr || cbUser < 1 ||
        szPass == nullptr || cbPass < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d get auth user parameter fail");
        return -1;
    }
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // Only a negative exit code fails here; after a positive one the parser still decides whether
    // the output holds an account.
    if (kest::core::Run({domain::kNet, "getauthuser"}, io, &output).ExitCode() < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d get auth user fail");
        return -1;
    }
    domain::StoredAccount account;
    if (!domain::StoredAccountLine(output, &account)) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        QLIB_LOG(LOG_ERR, "%s:%d verify auth user fail");
        return -1;
    }
    // The copies stop at the first part that does not fit, so on -1 the earlier buffers may
    // already be filled. Without a stored password szPass is left untouched and the call still
    // returns 0.
    bool copied = CopyPart(account.domain, szDomain, cbDomain, "domain") &&
                  CopyPart(account.user, szUser, cbUser, "user") &&
                  (!account.hasPassword || CopyPart(account.password, szPass, cbPass, "pass"));
    return copied ? 0 : -1;
}
