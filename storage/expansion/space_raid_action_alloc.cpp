/*
 * Makes and releases the records of an action list, each of which owns its device list.
 */
#include <cerrno>
#include <cstdlib>

#include "kest_space_expand.h"
#include "qlib_err.h"
#include "qlib_log.h"

SPACE_RAID_ACTION *KESTSpaceRaidActionAlloc(void)
{
    // Zeroed memory gives a null pNext and a szRaidName full of zero bytes; RaidActionFor relies
    // on the latter for its terminator.
    SPACE_RAID_ACTION *action =
        static_cast<SPACE_RAID_ACTION *>(calloc(1, sizeof(SPACE_RAID_ACTION)));
    if (action == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space building object, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    action->pDevices = QLIBCSzListAlloc(128);
    if (action->pDevices == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space building device, errno=0x%X", QLIBCErrGet());
        free(action);
        return nullptr;
    }
    return action;
}

// Frees pList and all actions linked after it. Null does nothing, so error paths may pass an
// action that was never made.
void KESTSpaceRaidActionFree(SPACE_RAID_ACTION *pList)
{
    while (pList != nullptr) {
        SPACE_RAID_ACTION *next = pList->pNext;
        QLIBCSzListFree(pList->pDevices);
        free(pList);
        pList = next;
    }
}
