/*
 * Turns a disk name or path into its type, unit letter, disk index and partition number.
 * KESTExternalDiskPortCheck settles the type, KESTDiskPartitionNumGet splits off the number, and
 * the letters left give the indexes, counted from 1. "sdb3" on an internal port gives index 2 and
 * partition 3. The result is built aside, so a failure leaves *pPath untouched.
 */
#include <cstdio>
#include <cstring>

#include "disk_name.h"
#include "kest_ebox.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

int DiskTypeOf(DISK_PORT_TYPE port)
{
    switch (port) {
    case DISK_PORT_TYPE_INTERNAL:
        return KEST_DISK_TYPE_INTERNAL;
    case DISK_PORT_TYPE_EUNIT:
        return KEST_DISK_TYPE_EUNIT;
    case DISK_PORT_TYPE_USB:
        return KEST_DISK_TYPE_USB;
    case DISK_PORT_TYPE_ESATA:
        return KEST_DISK_TYPE_ESATA;
    case DISK_PORT_TYPE_CACHE:
        return KEST_DISK_TYPE_CACHE;
    // Boot, isd and other ports end here: they are logged, yet the parse goes on with the internal
    // type.
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown diskType");
        return KEST_DISK_TYPE_INTERNAL;
    }
}

}  // namespace

int KESTDiskPathParse(const char *szDiskPath, KEST_DISK_PATH *pPath)
{
    if (szDiskPath == nullptr || pPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DISK_PORT_TYPE port = KESTExternalDiskPortCheck(szDiskPath);
    if (port == DISK_PORT_TYPE_UNKNOWN) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters: unknown device, disk path: %s", szDiskPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = kest::disks::WithoutDevPrefix(szDiskPath);
    char disk[32];
    int partNo = KESTDiskPartitionNumGet(name, disk, sizeof disk);
    // A name without a number gives 0, which is accepted.
    if (partNo < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters: unknown device, disk path: %s", szDiskPath);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The letters of the disk, its partition number left off.
    const char *letters = strncmp(disk, "sd", 2) == 0 ? disk + 2 : disk;
    KEST_DISK_PATH path = {0, DiskTypeOf(port), 0, partNo};
    if (port == DISK_PORT_TYPE_EUNIT) {
        path.unitLetter = letters[0] - 'a' + 1;
        // The single letter of "sdg" serves as both numbers, 7 and 7; "sdga" takes only its unit
        // letter, 7, from the g.
        if (letters[0] == '\0' || letters[1] == '\0') {
            path.diskIndex = path.unitLetter;
        } else {
            // A partition sits where its disk does in the unit.
            char device[40];
            snprintf(device, sizeof device, "/dev/%s", disk);
            char unit[32];
            path.diskIndex = KESTEBoxUnitNameGetByDisk(device, unit, sizeof unit) + 1;
        }
    } else {
        path.diskIndex = letters[0] - 'a' + 1;
    }
    *pPath = path;
    return 0;
}
