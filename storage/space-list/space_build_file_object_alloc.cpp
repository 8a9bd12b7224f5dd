/*
 * Makes and frees the records of running builds. A record owns its two string lists, and freeing
 * takes the whole chain that hangs on it, not one record.
 */
#include <cstdlib>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

SPACE_BUILD_INFO *KESTSpaceBuildFileObjectAlloc(void)
{
    // Zeroed memory leaves pNext null, so freeing a record not yet in a list stops after it.
    auto *info = static_cast<SPACE_BUILD_INFO *>(calloc(1, sizeof(SPACE_BUILD_INFO)));
    if (info == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc space building object, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    info->pBuildingDevices = QLIBCSzListAlloc(64);
    info->pDisks = QLIBCSzListAlloc(64);
    if (info->pBuildingDevices == nullptr || info->pDisks == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to alloc space building device, errno=0x%X",
                 QLIBCErrGet());
        KESTSpaceBuildFileObjectFree(info);
        return nullptr;
    }
    return info;
}

void KESTSpaceBuildFileObjectFree(SPACE_BUILD_INFO *pList)
{
    while (pList != nullptr) {
        // Read before the record is freed, as pNext goes with it.
        SPACE_BUILD_INFO *next = pList->pNext;
        QLIBCSzListFree(pList->pBuildingDevices);
        QLIBCSzListFree(pList->pDisks);
        free(pList);
        pList = next;
    }
}
