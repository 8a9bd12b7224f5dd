/*
 * Finds the GUID and partition number of the external disk behind a volume path. The mount lookup
 * gives the device, the device's port picks the table, and the disk name is the key into it.
 * Returns 1 with both outputs set, 0 when the volume type or the port is not one handled here, and
 * -1 on failure.
 */
#include <cstdio>

#include "kest_disk.h"
#include "kest_extvol.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTFSExtDevGUIDPartNumGet(const char *szPath, char *szGuid, int cbGuid, int *pPartNo)
{
    if (szPath == nullptr || szGuid == nullptr || pPartNo == nullptr || cbGuid < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_VOLUME_PATH volume;
    if (KESTVolumePathParse(szPath, &volume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to parse volume path of [%s]", szPath);
        return -1;
    }
    if (volume.type != KEST_VOLUME_USB && volume.type != KEST_VOLUME_SATA) {
        return 0;
    }
    KESTVOLINFOLIST node;
    if (KESTMountVolInfoGet(szPath, &node) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get mount volume info of [%s]", szPath);
        return -1;
    }
    const char *table = nullptr;
    switch (KESTExternalDiskPortCheck(node.szDevice)) {
    case DISK_PORT_TYPE_USB:
        table = KEST_USB_GUID_TAB;
        break;
    case DISK_PORT_TYPE_ESATA:
        table = KEST_ESATA_GUID_TAB;
        break;
    default:
        return 0;
    }
    char disk[32] = "";
    int partNo = 0;
    // The letters stop at the first digit: "/dev/sdq1" gives disk "sdq" and partNo 1, while
    // "/dev/sdq" matches one item and counts as partition 0. The width 31 leaves room for the
    // terminator in disk.
    int scanned = sscanf(node.szDevice, "/dev/%31[a-z]%d", disk, &partNo);
    if (scanned < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to parse dev name and partition number from [%s]",
                 node.szDevice);
        return -1;
    }
    if (scanned == 1) {
        partNo = 0;
    }
    // *pPartNo is written only after this succeeds, so a failed lookup leaves the caller's number
    // alone.
    if (QLIBCFileGetKeyValue(table, disk, szGuid, cbGuid, 0) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get GUID of %s from %s", disk, table);
        return -1;
    }
    *pPartNo = partNo;
    return 1;
}
