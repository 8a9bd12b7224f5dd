/*
 * Turns the stored lines of one user into a KESTUSER record. KESTUserDBGet finds the passwd line
 * by the upper form of the name and unpacks it. For a local account LocalRecord adds the shadow
 * and settings data; other kinds get their record from the passwd line alone. KESTUserAlloc copies
 * the texts, so the unpacked entries can be freed on return.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_str.h"

namespace {

// The passwords of an account cannot be changed when the shadow entry allows
// no change at all: both bounds set (an empty one restricts nothing) and the
// minimum age not below the maximum.
int CannotChange(const struct spwd &shadow)
{
    // A minimum of 7 with a maximum of 7 gives 1, 0 with 99999 gives 0, and a negative bound on
    // either side gives 0.
    return shadow.sp_min >= 0 && shadow.sp_max >= 0 && shadow.sp_min >= shadow.sp_max ? 1 : 0;
}

// The account-settings number and text of a /etc/kestuser.conf line.
bool ParseSettings(const std::string &line, uint32_t &number, std::string &text)
{
    size_t first = line.find(':');
    if (first == std::string::npos) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return false;
    }
    // The number ends at the next colon, and the text keeps later ones: ann:12:abc:d gives 12 and
    // abc:d. The line ann:12 gives 12 and an empty text; with no digits the number is 0.
    number = static_cast<uint32_t>(strtoul(line.c_str() + first + 1, nullptr, 10));
    size_t second = line.find(':', first + 1);
    text = second == std::string::npos ? std::string() : line.substr(second + 1);
    return true;
}

// Owns the two unpacked blocks and frees them on every return path. Null pointers with size 0 are
// the state the unpack functions accept for a first call. It must be passed by reference, as a
// copy would free the same blocks again.
struct Entries {
    struct passwd *pw = nullptr;
    size_t cbPw = 0;
    struct spwd *sp = nullptr;
    size_t cbSp = 0;
    ~Entries()
    {
        free(pw);
        free(sp);
    }
};

int LocalRecord(KEST_USER_DB *pDb, const std::string &key, const struct passwd &pw,
                Entries &entries, KESTUSER **ppUser)
{
    std::string password;
    // Without shadow data the account counts as not expiring, since KESTUserCheckExpired takes a
    // negative day that way.
    int32_t expireDay = -1;
    int cannotChange = 0;
    // A caller that may not read the password file gets no password data.
    if (pDb->pShadow != nullptr) {
        std::string value;
        // Once the shadow database is open, an account without an entry in it is an error.
        if (kest::shares::GetText(pDb->pShadow, key, value) != 0 ||
            KESTUserDBShadowUnpack(value.c_str(), &entries.sp, &entries.cbSp) != 0) {
            return -1;
        }
        password = entries.sp->sp_pwdp;
        expireDay = static_cast<int32_t>(entries.sp->sp_expire);
        cannotChange = CannotChange(*entries.sp);
    }
    uint32_t number = 0;
    std::string settings;
    std::string misc;
    // A missing settings entry is accepted and leaves 0 and an empty text; one that is present but
    // malformed fails the call.
    if (pDb->pMisc != nullptr && kest::shares::GetText(pDb->pMisc, key, misc) == 0 &&
        !ParseSettings(misc, number, settings)) {
        return -1;
    }
    // The passwd line holds this field encoded, so it is decoded into a buffer of its own, as long
    // as the encoded text plus the NUL.
    std::string gecos(strlen(pw.pw_gecos) + 1, '\0');
    if (QLIBCStrDecodeColon(pw.pw_gecos, gecos.data(), static_cast<int>(gecos.size())) < 0) {
        return -1;
    }
    // This resets settingsNumber to 0, so the number can be put in only after it.
    if (KESTUserAlloc(ppUser, pw.pw_name, password.c_str(), pw.pw_uid, pw.pw_gid, gecos.c_str(),
                      pw.pw_dir, pw.pw_shell, expireDay, cannotChange, settings.c_str()) != 0) {
        return -1;
    }
    (*ppUser)->settingsNumber = number;
    return 0;
}

}  // namespace

int KESTUserDBGet(KEST_USER_DB *pDb, const char *szUpperName, KESTUSER **ppUser)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pName, 0, -1);
    QLIB_ARG_CHECK(nullptr != szUpperName, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppUser, 0, -1);
    std::string key(szUpperName);
    std::string line;
    if (kest::shares::GetText(pDb->pName, key, line) != 0) {
        // Whatever made the lookup fail, the caller sees the user as not found.
        QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
        return -1;
    }
    Entries entries;
    if (KESTUserDBPasswdUnpack(line.c_str(), &entries.pw, &entries.cbPw) != 0) {
        return -1;
    }
    const struct passwd &pw = *entries.pw;
    if (KESTUserKindGet(pw.pw_name) & KEST_USER_KIND_LOCAL) {
        return LocalRecord(pDb, key, pw, entries, ppUser);
    }
    // The null password and settings become empty texts in the record, and -1 means no expiry.
    return KESTUserAlloc(ppUser, pw.pw_name, nullptr, pw.pw_uid, pw.pw_gid, pw.pw_gecos, pw.pw_dir,
                         pw.pw_shell, -1, 0, nullptr);
}
