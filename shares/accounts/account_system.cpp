/*
 * Looks up one account by name or uid through the C library and turns it into a KESTUSER. Both
 * entry points run their passwd call through Look, which finds a large enough buffer, and hand the
 * outcome to Finish. Finish either sets the library error and returns -1 or has Record add the
 * shadow fields and allocate the result. The strings of a found entry lie in the caller's buffer,
 * which therefore has to live until the record is made.
 */
#include "account_system.h"

#include <cerrno>
#include <pwd.h>
#include <shadow.h>
#include <vector>

#include "core_clock.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares {

namespace {

constexpr size_t kFirstBuffer = 4096;
// Up to 17 calls are made, the last with 4096 * 2^16 bytes, which is 256 MiB.
constexpr int kMostDoublings = 16;

enum class Lookup { kFound, kAbsent, kFailed, kTooLarge };

// Runs a reentrant name-service call, doubling its buffer while it asks for
// more. The call answers as getpwnam_r does.
template <class Entry, class Call>
Lookup Look(Call call, Entry &entry, std::vector<char> &buffer)
{
    buffer.assign(kFirstBuffer, '\0');
    for (int doublings = 0;; ++doublings) {
        Entry *result = nullptr;
        int rc = call(&entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE) {
            if (doublings == kMostDoublings) {
                return Lookup::kTooLarge;
            }
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The reentrant calls report a missing entry as a null result with a return of 0, so the
        // result is looked at before the code. ENOENT is taken as missing too; other codes are
        // failures.
        if (result != nullptr) {
            return Lookup::kFound;
        }
        return rc == 0 || rc == ENOENT ? Lookup::kAbsent : Lookup::kFailed;
    }
}

int Record(const struct passwd &pw, KESTUSER **ppUser)
{
    struct spwd sp = {};
    // A buffer apart from the passwd one, whose strings pw still points to.
    std::vector<char> buffer;
    Lookup shadow = Look<struct spwd>(
        [&pw](struct spwd *entry, char *buf, size_t size, struct spwd **result) {
            return getspnam_r(pw.pw_name, entry, buf, size, result);
        },
        sp, buffer);
    if (shadow == Lookup::kTooLarge) {
        QLIB_LOG(LOG_ERR, "%s:%d getspnam_r failed. [%s]. Too many buffer needed.", pw.pw_name);
    }
    // An account without a readable shadow entry is still returned: no password, -1 in the place
    // of the expiry day, and free to change its password.
    if (shadow != Lookup::kFound) {
        return KESTUserAlloc(ppUser, pw.pw_name, nullptr, pw.pw_uid, pw.pw_gid, pw.pw_gecos,
                             pw.pw_dir, pw.pw_shell, -1, 0, nullptr);
    }
    // Shadow dates are days since 1970, hence the division by the seconds of a day. With a last
    // change on day 20000 and a minimum of 7, day 20003 gives 3 < 7 and the change is barred; from
    // day 20007 on it is allowed.
    long today = static_cast<long>(kest::core::Now() / 86400);
    int cannotChange = today - sp.sp_lstchg < sp.sp_min ? 1 : 0;
    return KESTUserAlloc(ppUser, pw.pw_name, sp.sp_pwdp, pw.pw_uid, pw.pw_gid, pw.pw_gecos,
                         pw.pw_dir, pw.pw_shell, static_cast<int32_t>(sp.sp_expire), cannotChange,
                         nullptr);
}

int Finish(Lookup lookup, const struct passwd &pw, KESTUSER **ppUser)
{
    switch (lookup) {
    case Lookup::kFound:
        return Record(pw, ppUser);
    case Lookup::kAbsent:
        QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
        return -1;
    case Lookup::kFailed:
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    // Only kTooLarge gets here.
    default:
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}

}  // namespace

int SystemUserByName(const char *name, KESTUSER **ppUser)
{
    struct passwd pw = {};
    std::vector<char> buffer;
    Lookup lookup = Look<struct passwd>(
        [name](struct passwd *entry, char *buf, size_t size, struct passwd **result) {
            return getpwnam_r(name, entry, buf, size, result);
        },
        pw, buffer);
    // Logged here because Finish does not get the name that was asked for, and pw holds nothing
    // after a failed lookup.
    if (lookup == Lookup::kTooLarge) {
        QLIB_LOG(LOG_ERR, "%s:%d getpwnam_r failed. [%s]. Too many buffer needed.", name);
    }
    return Finish(lookup, pw, ppUser);
}

int SystemUserByUid(uid_t uid, KESTUSER **ppUser)
{
    struct passwd pw = {};
    std::vector<char> buffer;
    Lookup lookup = Look<struct passwd>(
        [uid](struct passwd *entry, char *buf, size_t size, struct passwd **result) {
            return getpwuid_r(uid, entry, buf, size, result);
        },
        pw, buffer);
    if (lookup == Lookup::kTooLarge) {
        QLIB_LOG(LOG_ERR, "%s:%d getpwuid_r failed. [%u]. Too many buffer needed.",
                 static_cast<unsigned>(uid));
    }
    return Finish(lookup, pw, ppUser);
}

}  // namespace kest::shares
