/*
 * Tells whether some listed disk belongs to a volume, iSCSI or pool space: 1 if so, 0 if not or
 * without a list, -1 when the spaces cannot be read.
 */
#include "kest_space_check.h"
#include "kest_space_list.h"
#include "qlib_log.h"

int KESTSpaceDiskIsInUse(const QLIBSZLIST *pDisks)
{
    if (pDisks == nullptr) {
        return 0;
    }
    SPACE_INFO *spaces = nullptr;
    if (KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI | SPACE_TYPE_POOL, &spaces) <
        0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum spaces'");
        return -1;
    }
    // The first match ends the search.
    int used = 0;
    for (int i = 0; i < QLIBCSzListCount(pDisks) && used == 0; ++i) {
        SPACE_FILTER byDisk = {};
        byDisk.szMemberDisk = QLIBCSzListItem(pDisks, i);
        used = KESTSpaceInfoSearch(spaces, &byDisk, nullptr) == 1 ? 1 : 0;
    }
    KESTSpaceInfoFree(spaces);
    return used;
}
