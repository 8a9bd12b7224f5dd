/*
 * Copies a list of basic rules into a new list of extended ones, in order, with sys as the one
 * flavour allowed. The caller's pointer is set only once the whole list is made, and the caller
 * frees it with KESTNFSExtRuleListFree.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSMapRuleToExtRule(const KEST_NFS_RULE_LIST *pList, KEST_NFS_RULE_LIST **ppExtList)
{
    if (pList == nullptr || ppExtList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_RULE_LIST *head = kest::shares::nfs::NewHead(pList->szPath);
    if (head == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory for: errno=%s", strerror(errno));
        return -1;
    }
    // Holds the address of the link to fill, which keeps the order; an empty source leaves the
    // head without rules and still succeeds.
    KEST_NFS_EXT_RULE **tail = &head->pExtRule;
    for (const KEST_NFS_RULE *rule = pList->pRule; rule != nullptr; rule = rule->pNext) {
        // Zeroed, so the flavours and the insecure setting not assigned below are off.
        auto *ext = static_cast<KEST_NFS_EXT_RULE *>(calloc(1, sizeof(KEST_NFS_EXT_RULE)));
        if (ext == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
            QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTNFSMapOptToExtOpt errno=%s", strerror(errno));
            KESTNFSExtRuleListFree(head);
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(ext->szHost, rule->szHost, sizeof ext->szHost);
        ext->readWrite = rule->readWrite;
        ext->squash = rule->squash;
        ext->sync = rule->sync;
        ext->sys = 1;  // the flavour basic rules stand for
        *tail = ext;
        tail = &ext->pNext;
    }
    *ppExtList = head;
    return 0;
}
