/*
 * Appends to a partition plan, keeping the nodes in the order they were planned.
 */
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpacePartitionListPush(SPACE_PARTITION **ppPlan, SPACE_PARTITION *pNode)
{
    if (ppPlan == nullptr || pNode == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Holding the address of the link, not the node, makes an empty list no special case.
    SPACE_PARTITION **tail = ppPlan;
    while (*tail != nullptr) {
        tail = &(*tail)->pNext;
    }
    *tail = pNode;
    return 0;
}
