/*
 * Collects the entries of one path into a new list of extended rules, one for each client, in file
 * order. It returns 1 with a list the caller must free, 0 when the path has no entries and -1 on
 * failure, and sets the caller's pointer only for 1. Once the exportent calls are open, every way
 * out passes through end and KESTNFSDlClose.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSRuleGet(const char *szFile, const char *szTarget, KEST_NFS_RULE_LIST **ppList)
{
    if (szFile == nullptr || szFile[0] == '\0' || szTarget == nullptr || ppList == nullptr ||
        (!KESTNFSIsVolumePath(szTarget) && strcmp(szFile, KEST_NFS_EXPORTS_MAP) != 0)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_SETEXPORTENT set = nullptr;
    KEST_NFS_GETEXPORTENT get = nullptr;
    KEST_NFS_ENDEXPORTENT end = nullptr;
    if (KESTNFSDlOpenFunc(&set, &get, &end) != 0) {
        return -1;
    }
    set(szFile, "r");
    KEST_NFS_RULE_LIST *head = kest::shares::nfs::NewHead(szTarget);
    if (head == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory for: errno=%s", strerror(errno));
    }
    bool failed = head == nullptr;
    // Points at the link to fill next, so a rule is appended without walking the list.
    KEST_NFS_EXT_RULE **tail = head != nullptr ? &head->pExtRule : nullptr;
    while (!failed) {
        KEST_NFS_EXPORTENT *entry = get(0, 1);
        if (entry == nullptr) {
            break;
        }
        if (strcmp(entry->szPath, szTarget) != 0) {
            continue;
        }
        auto *rule = static_cast<KEST_NFS_EXT_RULE *>(calloc(1, sizeof(KEST_NFS_EXT_RULE)));
        if (rule == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory for: errno=%s", strerror(errno));
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            failed = true;
            break;
        }
        kest::shares::nfs::RuleOfEntry(*entry, rule);
        *tail = rule;
        tail = &rule->pNext;
    }
    // Also reached when memory ran out. A read failure discards the rules already collected, since
    // the list may be incomplete.
    if (end() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read %s", szFile);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        failed = true;
    }
    KESTNFSDlClose();
    // The failure is tested first because head may be null then.
    if (failed || head->pExtRule == nullptr) {
        KESTNFSExtRuleListFree(head);
        return failed ? -1 : 0;
    }
    *ppList = head;
    return 1;
}
