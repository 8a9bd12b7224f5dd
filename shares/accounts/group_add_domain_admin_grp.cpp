/*
 * Sets "admin users" in the global section of smb.conf to the administrator groups of the joined
 * domain. The entry point takes the file's lock, and SetAdminUsers reads the section into a hash,
 * chooses the list, drops commented keys and writes the section back. The list comes from the
 * domain itself when winbind runs and answers, else from fixed names under the workgroup. Without
 * domain security it is empty. The hash travels by the address of its pointer, since setting a
 * value may move it, and the entry point frees whatever it has become.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "account_lookups.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace {

constexpr char kSmbConf[] = "/usr/kest/etc/smb.conf";
constexpr char kGlobal[] = "global";
constexpr char kWinbindPid[] = "/var/run/winbindd.pid";
constexpr int kLockSeconds = 5;
constexpr int kSidSize = 1024;
constexpr int kNameSize = 515;

// "@" and the account name of the domain's group of this relative id, or
// empty when it has none.
std::string GroupOf(const char *sid, const char *rid)
{
    // The group's SID is the domain's with the relative id appended: S-1-5-21-1-2-3 and "512" give
    // S-1-5-21-1-2-3-512.
    std::string groupSid = std::string(sid) + "-" + rid;
    char name[kNameSize] = "";
    if (kest::shares::services::KESTDomainNameGetBySid(groupSid.c_str(), name, sizeof name) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d KESTDomainNameGetBySid(%s) fail", groupSid.c_str());
        return std::string();
    }
    name[sizeof name - 1] = '\0';
    return std::string("@") + name;
}

// The administrator groups as the domain names them, or empty.
std::string DomainAdminGroups()
{
    struct stat st;
    // Without winbind's pid file the domain is not asked at all, and the empty result sends the
    // caller to the fixed names.
    if (stat(kWinbindPid, &st) != 0) {
        return std::string();
    }
    char sid[kSidSize] = "";
    if (kest::shares::services::KESTDomSidGet(sid, sizeof sid) != 1) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Fail to get domain sid" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return std::string();
    }
    sid[sizeof sid - 1] = '\0';
    // 512 and 519 are the well-known relative ids of Domain Admins and Enterprise Admins. They
    // stay the same where the groups' names are translated, which is why names are looked up from
    // them.
    std::string domainAdmins = GroupOf(sid, "512");
    std::string enterpriseAdmins = GroupOf(sid, "519");
    // Either group may be missing, so the comma is added only between two names. It is then part
    // of the second string and counted in the size check below, where the 1 is for the terminating
    // null.
    if (!enterpriseAdmins.empty() && !domainAdmins.empty()) {
        enterpriseAdmins.insert(0, ",");
    }
    if (domainAdmins.size() + enterpriseAdmins.size() + 1 > KEST_GROUP_ADMIN_LIST_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return std::string();
    }
    return domainAdmins + enterpriseAdmins;
}

// The fixed names of both groups under the workgroup.
bool KESTGroupGetDefaultDomainAdminGroup(const char *workgroup, std::string &list)
{
    QLIB_LOG(LOG_ERR, "%s:%d Setting admin users fail! force add @%s\\%s,@%s\\%s", workgroup,
             "Enterprise Admins", workgroup, "Domain Admins");
    // The fixed text is 35 characters, two "@", two backslashes, the comma and the 30 of both
    // group names, and the null makes 36. A workgroup of 4 letters thus needs 2 * 4 + 36 = 44
    // bytes.
    if (2 * strlen(workgroup) + 36 > KEST_GROUP_ADMIN_LIST_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        QLIB_LOG(LOG_ERR, "%s:%d KESTGroupGetDefaultDomainAdminGroup fail" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return false;
    }
    list = std::string("@") + workgroup + "\\Enterprise Admins,@" + workgroup + "\\Domain Admins";
    return true;
}

// Commented-out pairs come back from the section as keys; written as pairs
// beside the comments that stay, they would add a line at every rewrite.
void DropCommentedKeys(PQLIBSZHASH hash)
{
    PQLIBSZLIST keys = QLIBCSzListAlloc(512);
    // The keys are listed first and removed afterwards, so the hash does not change while it is
    // being enumerated. If the listing fails, the section keeps its commented keys and the caller
    // goes on.
    if (keys == nullptr || QLIBCSzHashEnumKey(hash, &keys) < 0) {
        QLIBCSzListFree(keys);
        return;
    }
    for (int i = 0; i < QLIBCSzListCount(keys); ++i) {
        const char *key = QLIBCSzListItem(keys, i);
        if (key[0] == '#' || key[0] == ';') {
            QLIBCSzHashRemoveKey(hash, key);
        }
    }
    QLIBCSzListFree(keys);
}

int SetAdminUsers(PQLIBSZHASH *ppHash)
{
    // An empty section counts as a failure as well, so nothing is written back from it.
    if (QLIBCFileGetSection(kSmbConf, kGlobal, ppHash) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetSection(%s, %s) fail (%m)" QLIB_ERR_FMT, kSmbConf,
                 kGlobal, QLIB_ERR_ARGS);
        return -1;
    }
    const char *security = QLIBCSzHashGetValue(*ppHash, "security");
    if (security == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzHashGetValue(security) fail" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    std::string list;
    // Only these two exact values lead to a list. With others it stays empty and is still written,
    // which replaces groups left from an earlier domain membership.
    if (strcmp(security, "ads") == 0 || strcmp(security, "domain") == 0) {
        const char *value = QLIBCSzHashGetValue(*ppHash, "workgroup");
        if (value == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzHashGetValue(workgroup) fail" QLIB_ERR_FMT,
                     QLIB_ERR_ARGS);
            return -1;
        }
        std::string workgroup = value;  // the hash may move when it grows
        list = DomainAdminGroups();
        // The fixed names are the last resort: when they do not fit either, the file stays as it
        // was.
        if (list.empty() && !KESTGroupGetDefaultDomainAdminGroup(workgroup.c_str(), list)) {
            return -1;
        }
    }
    DropCommentedKeys(*ppHash);
    if (QLIBCSzHashSetValue(ppHash, "admin users", list.c_str()) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to QLIBCSzHashSetValue(%s) for %s section in %s" QLIB_ERR_FMT,
                 "admin users", kGlobal, kSmbConf, QLIB_ERR_ARGS);
        return -1;
    }
    // The whole section is written from the hash, one tab-indented key=value line for each pair,
    // so pairs read above and not changed here are kept.
    if (QLIBCFileSetSection(kSmbConf, kGlobal, kGlobal, *ppHash, "\t%s=%s\n") != 1) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Fail to QLIBCFileSetSection(%s, %s) for adding 'admin users'" QLIB_ERR_FMT,
                 kSmbConf, kGlobal, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTGroupAddDomainAdminGrp(void)
{
    // Allocated before the lock is taken, so a failure here has nothing to unlock.
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc hash, (%m)" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // Every writer of smb.conf holds its lock around its read and rewrite.
    if (QLIBCFileLock(QLIB_LOCK_SMB | QLIB_LOCK_EXCLUSIVE, kLockSeconds) != 0) {
        QLIBCSzHashFree(hash);
        return -1;
    }
    int rc = SetAdminUsers(&hash);
    // Unlocked whether or not the update worked. A failed unlock returns -1 even though the file
    // may already hold the new list.
    if (QLIBCFileUnlock(QLIB_LOCK_SMB) != 0) {
        rc = -1;
    }
    QLIBCSzHashFree(hash);
    return rc;
}
