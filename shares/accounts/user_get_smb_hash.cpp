/*
 * Copies the two password hashes of a user out of the smbpasswd data that is opened along with the
 * user database. The line is found by the upper-case name, split at its colons and checked before
 * either output buffer is written, so a malformed line leaves both as they were.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "account_lock.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The two hashes of a smbpasswd line, each of at most 32 characters.
int CopyHashes(const std::string &line, char *szHash1, char *szHash2)
{
    std::vector<std::string> fields = kest::shares::SplitFields(line, ':');
    // A hash must leave room for its terminator: one as long as the buffer is refused, where
    // snprintf would silently cut its last character.
    if (fields.size() != 7 || fields[2].size() >= KEST_USER_SMB_HASH_SIZE ||
        fields[3].size() >= KEST_USER_SMB_HASH_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    snprintf(szHash1, KEST_USER_SMB_HASH_SIZE, "%s", fields[2].c_str());
    snprintf(szHash2, KEST_USER_SMB_HASH_SIZE, "%s", fields[3].c_str());
    return 0;
}

}  // namespace

int KESTUserGetSmbHash(const char *szName, char *szHash1, int cbHash1, char *szHash2, int cbHash2)
{
    QLIB_ARG_CHECK(nullptr != szName, 0, -1);
    QLIB_ARG_CHECK(nullptr != szHash1, 0, -1);
    // The size must match exactly, not merely suffice, because CopyHashes writes with the constant
    // and never sees the caller's size.
    QLIB_ARG_CHECK(KEST_USER_SMB_HASH_SIZE == cbHash1, cbHash1, -1);
    QLIB_ARG_CHECK(nullptr != szHash2, 0, -1);
    QLIB_ARG_CHECK(KEST_USER_SMB_HASH_SIZE == cbHash2, cbHash2, -1);
    std::string upper;
    if (!kest::shares::UpperName(szName, upper)) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
        return -1;
    }
    kest::shares::LockedUserDb live;
    KEST_USER_DB *db = live.Db();
    if (db == nullptr) {
        return -1;
    }
    int rc = -1;
    std::string line;
    if (db->pSmb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);  // the hashes are root's alone
    } else if (kest::shares::GetText(db->pSmb, upper, line) != 0) {
        QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
    } else {
        rc = CopyHashes(line, szHash1, szHash2);
    }
    // The close runs on every path that got a database, and its failure overrides hashes already
    // copied.
    return live.Close() ? rc : -1;
}
