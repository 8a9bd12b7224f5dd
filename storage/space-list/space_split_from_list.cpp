/*
 * Takes one node, matched by address, out of a list without freeing it; walking the links lets the
 * head be removed like any other node.
 */
#include "kest_space.h"
#include "qlib_log.h"

SPACE_INFO *KESTSpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pSpace)
{
    if (ppList == nullptr || pSpace == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return nullptr;
    }
    for (SPACE_INFO **link = ppList; *link != nullptr; link = &(*link)->pNext) {
        if (*link == pSpace) {
            *link = pSpace->pNext;
            pSpace->pNext = nullptr;
            return pSpace;
        }
    }
    return nullptr;
}
