/*
 * Tells whether a set of disks sits in the main unit, in one expansion unit or across several, by
 * counting the parsed paths of each kind. Other disk types and paths that do not parse count for
 * neither.
 */
#include "kest_disk.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTSpaceDiskListContainerType(const QLIBSZLIST *pDisks, SPACE_DISK_CONTAINER *pResult)
{
    if (pDisks == nullptr || pResult == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int internal = 0;
    int ebox = 0;
    int firstUnit = 0;
    bool spansUnits = false;
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListItem(pDisks, i);
        KEST_DISK_PATH path;
        if (KESTDiskPathParse(disk, &path) != 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Bad disk path: %s", disk);
            continue;
        }
        if (path.diskType == KEST_DISK_TYPE_INTERNAL) {
            ++internal;
        } else if (path.diskType == KEST_DISK_TYPE_EUNIT) {
            // The first expansion disk sets the unit the later ones are compared with.
            if (ebox++ == 0) {
                firstUnit = path.unitLetter;
            } else if (path.unitLetter != firstUnit) {
                spansUnits = true;
            }
        }
    }
    // The counts are stored even when the call fails below; containerType is then left as it was.
    pResult->internalCount = internal;
    pResult->eboxCount = ebox;
    // Two internal disks and one in a unit are a cross set, and so are two disks in different
    // units.
    if (ebox > 0 && (internal > 0 || spansUnits)) {
        pResult->containerType = SPACE_CONTAINER_CROSS;
    } else if (internal > 0) {
        pResult->containerType = SPACE_CONTAINER_INTERNAL;
    } else if (ebox > 0) {
        pResult->containerType = SPACE_CONTAINER_EBOX;
    } else {
        QLIB_LOG(LOG_DEBUG, "%s:%d Impossible!! internal/ebox disk Count are both 0");
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
