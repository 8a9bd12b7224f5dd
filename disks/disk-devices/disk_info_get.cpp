/*
 * Gathers position, device path, model, size and temperature of one disk into a block that the
 * caller must give to KESTDiskInfoFree. The position is parsed from the name as given, while the
 * rest is read from the whole disk. It returns 1 with *ppInfo set, 0 when the device is gone and
 * -1 on failure; the last two leave *ppInfo alone and free the block.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device_size.h"
#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTDiskInfoGet(const char *szDisk, KEST_DISK_INFO **ppInfo)
{
    if (szDisk == nullptr || ppInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::unique_ptr<KEST_DISK_INFO, void (*)(KEST_DISK_INFO *)> info(
        static_cast<KEST_DISK_INFO *>(calloc(1, sizeof(KEST_DISK_INFO))), KESTDiskInfoFree);
    if (!info) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to calloc for %s, errno=%m", szDisk);
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (KESTDiskPathParse(szDisk, &info->position) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse disk path %s", szDisk);
        return -1;
    }
    // The whole disk: the path cut at its first digit.
    char disk[KEST_DISK_INFO_PATH_SIZE];
    if (KESTDiskPartitionNumRemove(szDisk, disk, sizeof disk) != 0) {
        return -1;
    }
    bool isPath = strncmp(disk, "/dev", 4) == 0;
    // Six bytes are kept back for "/dev/" and the terminator.
    if (!isPath && !kest::disks::BareNameChecked(disk, sizeof disk - 6, KEST_CHECK_SITE)) {
        return -1;
    }
    snprintf(info->szDevPath, sizeof info->szDevPath, isPath ? "%s" : "/dev/%s", disk);
    uint64_t bytes = 0;
    switch (kest::disks::DeviceBytes(info->szDevPath, &bytes)) {
    case kest::disks::DeviceSize::kKnown:
        break;
    case kest::disks::DeviceSize::kGone:
        return 0;
    case kest::disks::DeviceSize::kFailed:
        return -1;
    }
    // A disk without a readable model is still reported, with an empty string.
    if (KESTDiskLnxDiskGetModel(info->szDevPath, info->szModel, sizeof info->szModel) != 0) {
        info->szModel[0] = '\0';
    }
    // Cut to whole sectors: 1300 bytes become 1024.
    info->size = bytes / 512 * 512;
    info->temperature = KESTDiskTemperatureGet(info->szDevPath);
    *ppInfo = info.release();
    return 1;
}
