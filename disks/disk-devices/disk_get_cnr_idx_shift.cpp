/*
 * Finds the container and slot of a disk. For a path of another type than KEST_DISK_TYPE_EUNIT the
 * parsed path already holds both numbers, and szDevName is not used. Otherwise szDevName, less its
 * partition number, is searched for in the disk lists of the units that are powered on. The
 * outputs are written only on success.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "kest_bios.h"
#include "kest_disk.h"
#include "kest_ebox.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"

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
    KEST_EBOX_HOST_INFO *list = nullptr;
    std::unique_ptr<KEST_EBOX_HOST_INFO, void (*)(KEST_EBOX_HOST_INFO *)> units(
        nullptr, KESTEBoxHostInfoFree);
    int count = KESTEBoxIsSupported() ? KESTEBoxHostInfoEnum(&list) : -1;
    // Ownership is taken before the count is checked, so each return below frees the list.
    units.reset(list);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum ebox");
        return -1;
    }
    char device[40];
    // "sdga" becomes "/dev/sdga", the form searched for below; 40 bytes hold the prefix and the 31
    // characters disk can carry.
    snprintf(device, sizeof device, strncmp(disk, "/dev", 4) == 0 ? "%s" : "/dev/%s", disk);
    for (KEST_EBOX_HOST_INFO *unit = units.get(); unit != nullptr; unit = unit->pNext) {
        if (KESTEBoxHostInfoIsPowerOn(unit) != 1) {
            continue;
        }
        // A find at index 0 is slot 1.
        int index = QLIBCSzListFind(unit->pDiskList, device);
        if (index >= 0) {
            *pContainer = unit->unitSeq;
            *pSlot = index + 1;
            return 0;
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d Cant't find the location of %s", device);
    return -1;
}
