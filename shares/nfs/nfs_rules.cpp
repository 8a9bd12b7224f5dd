/*
 * Translates between the rules callers handle and the entries of an exports file, and makes the
 * list heads that carry a path. EntryOfRule and RuleOfEntry are meant as a pair: a flag, uid or
 * flavour changed in one needs the same change in the other.
 */
#include "nfs_rules.h"

#include <cstdlib>
#include <cstring>

#include "kest_bios.h"
#include "nfs_flavors.h"
#include "qlib_err.h"

namespace kest::shares::nfs {

Entry EntryOfRule(const KEST_NFS_EXT_RULE &rule, const char *path)
{
    Entry entry;
    entry.path = path;
    // The length is bounded by the array, so a host that fills it without a terminator is not read
    // past its end.
    entry.host.assign(rule.szHost, strnlen(rule.szHost, sizeof rule.szHost));
    // What every entry of ours carries: no subtree check, no lock authentication.
    entry.flags = KEST_NFS_EXP_NOSUBTREECHECK | KEST_NFS_EXP_NOAUTHNLM;
    // The assignment above discards the defaults of Entry, read-only and root squash among them,
    // so each must be added back here when the rule asks for it.
    if (!rule.readWrite) {
        entry.flags |= KEST_NFS_EXP_READONLY;
    }
    if (!rule.sync) {
        entry.flags |= KEST_NFS_EXP_ASYNC;
    }
    if (rule.insecure) {
        entry.flags |= KEST_NFS_EXP_INSECURE_PORT;
    }
    if (rule.squash != KEST_NFS_SQUASH_NONE) {
        entry.flags |= KEST_NFS_EXP_ROOTSQUASH;
    }
    // Set even without squashing; RuleOfEntry looks at the uid only when the squash flag is
    // present.
    entry.anonUid = rule.squash == KEST_NFS_SQUASH_1024 ? kAnonUidSquash1024 : kAnonUidOther;
    entry.anonGid = kAnonGid;
    const int32_t allowed[KEST_NFS_SEC_MAX] = {rule.sys, rule.krb5, rule.krb5i, rule.krb5p};
    for (int i = 0; i < KEST_NFS_SEC_MAX; ++i) {
        if (allowed[i]) {
            entry.flavors.push_back(&kFlavors[i]);
        }
    }
    return entry;
}

void RuleOfEntry(const KEST_NFS_EXPORTENT &entry, KEST_NFS_EXT_RULE *rule)
{
    memset(rule, 0, sizeof *rule);
    snprintf(rule->szHost, sizeof rule->szHost, "%s", entry.szHost != nullptr ? entry.szHost : "");
    rule->readWrite = !(entry.flags & KEST_NFS_EXP_READONLY);
    // The uid tells the two squash kinds apart: 1024 gives KEST_NFS_SQUASH_1024, and any other,
    // such as the reader's default 65534, gives KEST_NFS_SQUASH_1025. Writing that rule back
    // therefore turns 65534 into 1025.
    rule->squash = !(entry.flags & KEST_NFS_EXP_ROOTSQUASH) ? KEST_NFS_SQUASH_NONE
                   : entry.anonUid == kAnonUidSquash1024    ? KEST_NFS_SQUASH_1024
                                                            : KEST_NFS_SQUASH_1025;
    rule->sync = !(entry.flags & KEST_NFS_EXP_ASYNC);
    rule->insecure = (entry.flags & KEST_NFS_EXP_INSECURE_PORT) ? 1 : 0;
    // A null flavour ends the list early; a full list has no such end mark, hence the bound.
    for (int i = 0; i < KEST_NFS_SEC_MAX && entry.secInfo[i].pFlavor != nullptr; ++i) {
        switch (entry.secInfo[i].pFlavor->number) {
        case KEST_NFS_FLAVOR_SYS:
            rule->sys = 1;
            break;
        case KEST_NFS_FLAVOR_KRB5:
            rule->krb5 = 1;
            break;
        case KEST_NFS_FLAVOR_KRB5I:
            rule->krb5i = 1;
            break;
        case KEST_NFS_FLAVOR_KRB5P:
            rule->krb5p = 1;
            break;
        default:
            break;
        }
    }
}

KEST_NFS_RULE_LIST *NewHead(const char *path)
{
    // A path of exactly KEST_NFS_PATH_SIZE characters is refused, as its terminator would not fit.
    if (path == nullptr || strlen(path) >= KEST_NFS_PATH_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    auto *head = static_cast<KEST_NFS_RULE_LIST *>(calloc(1, sizeof(KEST_NFS_RULE_LIST)));
    if (head == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(head->szPath, path, strlen(path) + 1);
    return head;
}

bool MapEntryWanted(const char *path)
{
    // The first test accepts every path on such a model; otherwise the prefix decides, so
    // /volumeUSB1/share is wanted and /volume1/share is not.
    return KESTEBoxIsSupported() == 1 || strncmp(path, "/volumeUSB", 10) == 0 ||
           strncmp(path, "/volumeSATA", 11) == 0;
}

}  // namespace kest::shares::nfs
