/*
 * Copies a list of extended rules into a new list of basic ones, in order, keeping host, access,
 * squash and sync; flavours and the insecure setting have no place in the result. The caller's
 * pointer is set only once the whole list is made, and the caller frees it with
 * KESTNFSRuleListFree.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kest_nfs.h"
#include "nfs_rules.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTNFSMapExtRuleToRule(const KEST_NFS_RULE_LIST *pExtList, KEST_NFS_RULE_LIST **ppList)
{
    if (pExtList == nullptr || ppList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_NFS_RULE_LIST *head = kest::shares::nfs::NewHead(pExtList->szPath);
    if (head == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
        return -1;
    }
    // Holds the address of the link to fill: first the head's, then the last rule's pNext.
    KEST_NFS_RULE **tail = &head->pRule;
    for (const KEST_NFS_EXT_RULE *ext = pExtList->pExtRule; ext != nullptr; ext = ext->pNext) {
        auto *rule = static_cast<KEST_NFS_RULE *>(calloc(1, sizeof(KEST_NFS_RULE)));
        if (rule == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory");
            QLIB_LOG(LOG_ERR, "%s:%d Failed to KESTNFSMapExtendOptToOpt");
            // Frees the rules linked so far along with the head.
            KESTNFSRuleListFree(head);
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(rule->szHost, ext->szHost, sizeof rule->szHost);
        rule->readWrite = ext->readWrite;
        rule->squash = ext->squash;
        rule->sync = ext->sync;
        *tail = rule;
        tail = &rule->pNext;
    }
    *ppList = head;
    return 0;
}
