/*
 * Rewrites the [global] section of smb.conf for a join or a leave. The section is read into a
 * hash, changed there and written back whole, so nothing reaches the file if a step before the
 * write fails. One exclusive lock covers both reading and writing, which keeps other holders of
 * that lock from changing the file in between.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "sz_owners.h"
#include "text_checks.h"
#include "wini.h"

using namespace kest::services;

namespace {

// Holds the section during one rewrite. Get returns null when the allocation failed, so that is
// tested before first use.
class Hash {
public:
    Hash() : hash_(QLIBCSzHashAlloc(2048)) {}
    // For one call that may grow the hash.
    auto Address() { return kest::base::Out(hash_); }
    PQLIBSZHASH Get() const { return hash_.get(); }
    bool Set(const char *key, const char *value)
    {
        // Setting a key may move the hash, so a pointer taken from Get before must not be used
        // afterwards.
        return QLIBCSzHashSetValue(kest::base::Out(hash_), key, value) >= 0;
    }
    void Remove(const char *key) { QLIBCSzHashRemoveKey(hash_.get(), key); }

private:
    kest::core::SzHashPtr hash_;
};

// The membership keys of [global] as the record asks. False when a key
// could not be set.
bool SetMembership(Hash &global, const WINI_JOIN_INFO &copy, int ads, bool member)
{
    bool set = true;
    // Four cases: an ads join, another join, a leave by a member, and a leave by a non-member,
    // which changes nothing here.
    if (copy.join && ads) {
        set = global.Set("realm", copy.szRealm) && global.Set("security", "ads");
        global.Remove("client NTLMv2 auth");
    } else if (copy.join) {
        set = global.Set("realm", "*") && global.Set("security", "domain") &&
              global.Set("client NTLMv2 auth", "no");
    } else if (member) {
        // This reads smb.conf itself, which still holds the old mode because the new one is only
        // in the hash so far.
        if (WINIIsSecurityAds() == 1) {
            set = global.Set("realm", "*");
        }
        set = set && global.Set("security", "user");
        global.Remove("password server");
        global.Remove("client NTLMv2 auth");
    }
    return set;
}

// 1 rewritten, 0 left as it was, -1.
int Rewrite(const WINI_JOIN_INFO &copy, int ads, int signing)
{
    char name[256];
    int member = 0;
    // The old membership must be known before any key changes, since a leave depends on it. If the
    // security key or its matching name is missing, the rewrite ends here.
    if (WINIQuery1(name, sizeof name, &member, nullptr) != 0) {
        return -1;
    }
    Hash global;
    if (global.Get() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (QLIBCFileGetSection(domain::kSmbConf, "global", global.Address()) < 0) {
        QLIBCLog(LOG_ERR, "(%d) QLIBCFileGetSection failed [%X]!!", __LINE__, QLIBCErrGet());
        return -1;
    }
    // Must come before the section is written back, or commented-out pairs would go along with the
    // real ones.
    WINITrimMarkElements(global.Get());
    bool set = SetMembership(global, copy, ads, member == 1);
    if (signing) {
        set = set && global.Set("client ldap sasl wrapping", "sign");
    } else {
        global.Remove("client ldap sasl wrapping");
    }
    char workgroup[128] = "";
    // The record's own name wins; without it a non-ads call uses the domain name and an ads call
    // the stored workgroup file. Names over 127 characters are cut, and the zeroed buffer supplies
    // the NUL.
    if (copy.szWorkgroup[0] != '\0') {
        strncpy(workgroup, copy.szWorkgroup, sizeof workgroup - 1);
    } else if (!ads) {
        strncpy(workgroup, copy.szDomain != nullptr ? copy.szDomain : "", sizeof workgroup - 1);
    } else if (WINIReadADSWorkgroup(workgroup, sizeof workgroup) != 0) {
        // Without a workgroup the changed hash is dropped and smb.conf stays as it is; the caller
        // sees this 0 as success.
        return 0;
    }
    QLIB_LOG_FUNC(LOG_DEBUG, "%s(%d) set hash workgroup to %s", workgroup);
    set = set && global.Set("workgroup", workgroup);
    // A leave while no member keeps the controllers as they were.
    if (copy.join || member == 1) {
        // For a member's leave SetMembership has already removed this key, but a list in the
        // record puts it back.
        if (copy.szDCList[0] != '\0') {
            set = set && global.Set("password server", copy.szDCList);
        } else {
            global.Remove("password server");
        }
    }
    if (!set) {
        return -1;
    }
    int replaced =
        QLIBCFileSetSection(domain::kSmbConf, "global", "global", global.Get(), "\t%s=%s\n");
    if (replaced < 0) {
        QLIBCLog(LOG_ERR, "(%d) QLIBCFileSetSection failed [%X]!!", __LINE__, QLIBCErrGet());
        return -1;
    }
    if (replaced == 0) {
        QLIBCLog(LOG_ERR, "(%d) QLIBCFileSetSection error [no glbal section]!!", __LINE__);
    }
    return replaced;
}

}  // namespace

int ErrWINISmbConfModify1(const WINI_JOIN_INFO *pCopy, int ads, int signing)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    // The record's texts become key=value lines in smb.conf, so they are checked before the lock
    // is taken.
    if (!domain::JoinTextsSafe(*pCopy)) {
        return -1;
    }
    kest::core::LockHold lock(QLIB_LOCK_SMB, QLIB_LOCK_EXCLUSIVE, 10);
    if (!lock.Held()) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) lock file failed\n");
        return -1;
    }
    // Both 1 (rewritten) and 0 (left alone) become 0 for the caller.
    int rc = Rewrite(*pCopy, ads, signing) < 0 ? -1 : 0;
    if (lock.Release() != 0) {
        rc = -1;
    }
    return rc;
}
