#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "space_disk_data_array.h"

namespace {

// Where the cache partition begins.
constexpr uint64_t kCacheStart = 256;

const char *ErrFile()
{
    return QLIBCErrGetFile() != nullptr ? QLIBCErrGetFile() : "";
}

// The disk's member of md0 (root) or md1 failed and removed; nothing when
// it has none. The array must keep an active member: true, or false
// (logged).
bool LeaveSystemArray(const RAID_INFO *raid, const char *disk, bool root)
{
    const RAID_DISK_INFO *member = nullptr;
    if (raid == nullptr || KESTRaidDiskListSearch(raid->pDiskList, disk, &member) != 1) {
        return true;
    }
    if (raid->activeDisks <= 1) {
        if (root) {
            QLIB_LOG(LOG_ERR, "%s:%d Not enough root device. Can't remove [%s] from md0", disk);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Not enough swap device. Can't remove [%s] from md1", disk);
        }
        QLIB_ERR_SET(QLIB_ERR_ACTION_NOT_ALLOWED);
        return false;
    }
    if (KESTRaidRemoveDisk(raid->szDevPath, member->szDevPath, 1) != 0) {
        if (root) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to remove [%s] from root device. [0x%04X %s:%d]", disk,
                     QLIBCErrGet(), ErrFile(), QLIBCErrGetLine());
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to remove [%s] from swap device. [0x%04X %s:%d]", disk,
                     QLIBCErrGet(), ErrFile(), QLIBCErrGetLine());
        }
        return false;
    }
    return true;
}

// One SSD out of the system arrays and the swap list, with one partition
// over all of it: its path into the list, or false (logged).
bool PrepareDisk(const char *disk, PQLIBSZLIST *ppPaths)
{
    // Read again for each disk: the member counts change as disks leave.
    RAID_SYSTEM_INFO system = {};
    if (KESTRaidSystemGet(&system) != 0) {
        QLIB_LOG(LOG_DEBUG,
                 "%s:%d Can not render volume status since System RAID can NOT be open.");
        return false;
    }
    const bool left =
        LeaveSystemArray(system.pMd0, disk, true) && LeaveSystemArray(system.pMd1, disk, false);
    KESTRaidSystemFree(&system);
    if (!left) {
        return false;
    }
    if (QLIBCConfIsSupported("support_config_swap") &&
        KESTDiskAssignToSwap(disk, KEST_SWAP_REMOVE) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to remove [%s] from swap list. [0x%04X %s:%d]", disk,
                 QLIBCErrGet(), ErrFile(), QLIBCErrGetLine());
        return false;
    }
    KESTPartitionClean(disk, KEST_PARTITION_CLEAN_ALL);
    QLIB_LOG(LOG_ERR, "%s:%d [INFO] Clean all partitions of [%s]", disk);
    const PARTITION_EXEC_SPEC cache = {1, KEST_PARTITION_TYPE_RAID, kCacheStart, 0};
    char path[32];
    if (KESTPartitionExec(KEST_PARTITION_EXEC_CREATE, disk, &cache) != 0 ||
        KESTDiskDevicePartitionPathGet(disk, 1, path, sizeof path) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to create ssd cache on disk [%s]. [0x%04X %s:%d]", disk,
                 QLIBCErrGet(), ErrFile(), QLIBCErrGetLine());
        return false;
    }
    if (QLIBCSzListPush(ppPaths, path) < 0) {
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d [INFO] Create [%s]", path);
    return true;
}

}  // namespace

int KESTSpaceSSDCacheDiskInit(const QLIBSZLIST *pDisks, PQLIBSZLIST *ppPaths)
{
    if (pDisks == nullptr || ppPaths == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Checked for every disk before the first leaves a system array: a
    // cache disk loses all of its partitions, a live data member among them.
    if (!kest::storage::NoDiskInDataArray(pDisks)) {
        return -1;
    }
    PQLIBSZLIST paths = QLIBCSzListAlloc(128);
    if (paths == nullptr) {
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        if (!PrepareDisk(QLIBCSzListItem(pDisks, i), &paths)) {
            QLIBCSzListFree(paths);
            return -1;
        }
    }
    *ppPaths = paths;
    return 0;
}
