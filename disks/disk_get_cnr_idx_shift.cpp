/*
 * Turns a disk path into the two numbers that place the disk. The parsed letter and index are the
 * answer for disk types other than KEST_DISK_TYPE_EUNIT; that type ends in -1 here.
 */
#include <cstdio>
#include <cstring>

#include "disk_unit_interim.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskGetCnrIdxShift(const char *szDiskPath, const char *szDevName, int *pContainer,
                           int *pSlot)
{
    if (szDiskPath == nullptr || szDevName == nullptr || pContainer == nullptr ||
        pSlot == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_DISK_PATH path;
    if (KESTDiskPathParse(szDiskPath, &path) != 0) {
        return -1;
    }
    // The outputs are written only in this branch, so after a -1 they still hold what the caller
    // had in them.
    if (path.diskType != KEST_DISK_TYPE_EUNIT) {
        *pContainer = path.unitLetter;
        *pSlot = path.diskIndex;
        return 0;
    }
    char disk[32];
    if (KESTDiskPartitionNumGet(szDevName, disk, sizeof disk) == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get device name");
        return -1;
    }
    // KESTEBoxIsSupported answers with a constant 0.
    if (!KESTEBoxIsSupported()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum ebox");
        return -1;
    }
    QLIB_LOG(LOG_ERR, "%s:%d Cant't find the location of %s", disk);
    return -1;
}
