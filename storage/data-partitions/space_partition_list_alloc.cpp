/*
 * Makes and frees the nodes of a partition plan, a singly linked list in which each node owns its
 * list of disk names.
 */
#include <cstdlib>

#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

SPACE_PARTITION *KESTSpacePartitionListAlloc(void)
{
    // Zeroed memory leaves pNext null, so a new node is already a list of one.
    SPACE_PARTITION *node = static_cast<SPACE_PARTITION *>(calloc(1, sizeof(SPACE_PARTITION)));
    if (node == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to allocate for partition list, err='%m'");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    node->pDisks = QLIBCSzListAlloc(128);
    if (node->pDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to allocate for partition list, errno=0x%X", QLIBCErrGet());
        free(node);
        return nullptr;
    }
    return node;
}

void KESTSpacePartitionListFree(SPACE_PARTITION *pPlan)
{
    while (pPlan != nullptr) {
        // Read before the free, since the node is gone afterwards.
        SPACE_PARTITION *next = pPlan->pNext;
        QLIBCSzListFree(pPlan->pDisks);
        free(pPlan);
        pPlan = next;
    }
}
