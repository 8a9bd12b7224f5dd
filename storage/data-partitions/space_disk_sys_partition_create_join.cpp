#include <cstring>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "space_disk_data_array.h"

namespace {

// All partitions of the disk removed and its system partitions made by the
// layout of the system disks: true, or false (logged).
bool CreateSystemPartitions(const char *disk)
{
    if (KESTPartitionClean(disk, KEST_PARTITION_CLEAN_ALL) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean all partition of %s, errno=0x%X", disk,
                 QLIBCErrGet());
        return false;
    }
    if (KESTPartitionCreate(disk, KEST_PARTITION_CREATE_SYSTEM, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to create system partition of %s, errno=0x%X", disk,
                 QLIBCErrGet());
        return false;
    }
    return true;
}

// Models without RAID: every disk but the system's own gets fresh system
// partitions.
int CreateWithoutRaid(const QLIBSZLIST *disks)
{
    char system[128];
    if (KESTDiskSysDevicePathGet(system, sizeof system) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get system device path, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(disks); ++i) {
        const char *disk = QLIBCSzListItem(disks, i);
        if (strncmp(system, disk, strlen(disk)) == 0) {
            continue;
        }
        if (!CreateSystemPartitions(disk)) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to create system partition of disk path '%s', errno=0x%X", disk,
                     QLIBCErrGet());
            return -1;
        }
    }
    return 0;
}

// md0 or md1 grown to one member per bay of the model; a failure is only
// logged.
void GrowToModel(const RAID_INFO *raid, int maxDisks)
{
    if (raid == nullptr || raid->designedDisks >= maxDisks) {
        return;
    }
    if (KESTRaidDevCountChange(raid->szDevPath, maxDisks - raid->designedDisks) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to change RAID [%s] device count to %d, err=[0x%04X %s:%d]",
                 raid->szDevPath, maxDisks, QLIBCErrGet(),
                 QLIBCErrGetFile() != nullptr ? QLIBCErrGetFile() : "", QLIBCErrGetLine());
    }
}

// A disk already in the system arrays that lost a member gets it back.
bool Rejoin(const RAID_SYSTEM_INFO *system, const char *disk)
{
    int md0 = RAID_DISK_NOT_MEMBER;
    int md1 = RAID_DISK_NOT_MEMBER;
    if (KESTRaidSystemDiskStatusDetailGet(system, disk, &md0, &md1) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get system raid status of [%s]", disk);
        return false;
    }
    char partition[32];
    if (md0 == RAID_DISK_NOT_MEMBER &&
        (KESTDiskDevicePartitionPathGet(disk, 1, partition, sizeof partition) != 0 ||
         KESTRaidAdd("/dev/md0", partition) != 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into /dev/md0", disk);
        return false;
    }
    if (md1 == RAID_DISK_NOT_MEMBER && KESTDiskIsAssignedToSwap(disk) >= 1 &&
        (KESTDiskDevicePartitionPathGet(disk, 2, partition, sizeof partition) != 0 ||
         KESTRaidAdd("/dev/md1", partition) != 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add %s into /dev/md1", disk);
        return false;
    }
    return true;
}

// One disk of a RAID model: true, or false (logged).
bool JoinDisk(const RAID_SYSTEM_INFO *system, const char *disk)
{
    KEST_DISK_PATH path;
    if (KESTDiskPathParse(disk, &path) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse disk path %s, errno=0x%X", disk, QLIBCErrGet());
        return false;
    }
    int status = 0;
    const int member = KESTRaidSystemDiskStatusGet(system, disk, &status);
    if (member < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get system raid status of [%s]", disk);
        return false;
    }
    if (member == 1) {
        return path.diskType != KEST_DISK_TYPE_INTERNAL || status != RAID_DISK_FAILED ||
               Rejoin(system, disk);
    }
    // Refused before anything is written: only bays and expansion units
    // carry system partitions.
    if (path.diskType != KEST_DISK_TYPE_INTERNAL && path.diskType != KEST_DISK_TYPE_EUNIT) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad disk type: '%s', errno=0x%X", disk, QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    if (!CreateSystemPartitions(disk)) {
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [Info] Create system partition of disk path '%s', diskID.cnr=%d", disk,
             path.diskType);
    if (path.diskType == KEST_DISK_TYPE_INTERNAL && KESTRaidSystemAdd(disk) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to add system partition of %s, errno=0x%X", disk,
                 QLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int KESTSpaceDiskSysPartitionCreateJoin(const QLIBSZLIST *pDisks)
{
    if (pDisks == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Checked before anything is written: a disk's system partitions go
    // with all the others, a live member of a data array among them.
    if (!kest::storage::NoDiskInDataArray(pDisks)) {
        return -1;
    }
    if (!QLIBCConfSupportRaid()) {
        return CreateWithoutRaid(pDisks);
    }
    RAID_SYSTEM_INFO system = {};
    if (KESTRaidSystemGet(&system) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get system RAID info for %s, errno=0x%X",
                 QLIBCSzListCount(pDisks) > 0 ? QLIBCSzListItem(pDisks, 0) : "", QLIBCErrGet());
        return -1;
    }
    const int maxDisks = QLIBCConfMaxDisksGet();
    GrowToModel(system.pMd0, maxDisks);
    GrowToModel(system.pMd1, maxDisks);
    int result = 0;
    for (int i = 0; i < QLIBCSzListCount(pDisks) && result == 0; ++i) {
        result = JoinDisk(&system, QLIBCSzListItem(pDisks, i)) ? 0 : -1;
    }
    KESTRaidSystemFree(&system);
    return result;
}
