/*
 * Answers 1 when the container lookup gives the cross type for the disks, else 0, also on null or
 * failure.
 */
#include "kest_space_list.h"
#include "qlib_log.h"

int KESTSpaceIsCrossEBox(const QLIBSZLIST *pDisks)
{
    if (pDisks == nullptr) {
        return 0;
    }
    SPACE_DISK_CONTAINER container{};
    if (KESTSpaceDiskListContainerType(pDisks, &container) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk container type");
        return 0;
    }
    return container.containerType == SPACE_CONTAINER_CROSS ? 1 : 0;
}
