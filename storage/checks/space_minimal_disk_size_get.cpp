/*
 * Works out the smallest disk, in bytes, that a space can take. KESTSpaceMinimalDiskSizeGet
 * chooses the method: an SSD cache uses its first array, a hybrid space the end of its highest
 * relevant data partition, and the other array-based spaces the smallest need among their arrays.
 * For a degraded hybrid space the disk that left is looked for first, since it decides which
 * partitions matter. When no size can be worked out the call still succeeds, with a size of 0;
 * only null arguments give -1.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_space_check.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"
#include "sz_owners.h"

namespace {

// Strips the partition number from a member's path; an empty string stands for a path that cannot
// be taken apart.
std::string DiskOf(const char *member)
{
    char disk[32] = "";
    if (KESTDiskPartitionNumRemove(member, disk, sizeof disk) != 0) {
        return "";
    }
    return disk;
}

// The disk that left a degraded hybrid space: its failed member, else the
// first of the space's disks that no member names but the superblocks do.
std::string DiskThatLeft(const SPACE_INFO *space)
{
    kest::core::SzListPtr disks(QLIBCSzListAlloc(256));
    if (disks.get() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return "";
    }
    if (KESTSpaceDiskEnum(space, kest::base::Out(disks)) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum disk of space [%s]", space->szSpacePath);
        return "";
    }
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        RAID_INFO *raid = node->pInfo;
        if (raid == nullptr || raid->status != RAID_STATUS_DEGRADED) {
            continue;
        }
        for (const RAID_DISK_INFO *member = raid->pDiskList; member != nullptr;
             member = member->pNext) {
            std::string disk = DiskOf(member->szDevPath);
            // A failed member settles the search at once, before the remaining disks are compared.
            if (member->status == RAID_DISK_FAILED) {
                return disk;
            }
            int at = QLIBCSzListFind(disks.get(), disk.c_str());
            if (at >= 0) {
                // Disks with a member in this array are struck off, so what remains are the
                // space's disks that the array does not name.
                QLIBCSzListRemove(disks.get(), at);
            }
        }
        for (int i = 0; i < QLIBCSzListCount(disks.get()); ++i) {
            const char *disk = QLIBCSzListItem(disks.get(), i);
            if (KESTRaidIsDiskBelongTo(raid, 0, disk) == 1) {
                return disk;
            }
        }
    }
    return "";
}

// Both disk and partition number must match, because arrays of a hybrid space can sit on different
// partitions of one disk.
bool HasMemberOn(const RAID_INFO *raid, const std::string &disk, int partNo)
{
    for (const RAID_DISK_INFO *member = raid->pDiskList; member != nullptr;
         member = member->pNext) {
        KEST_DISK_PATH path = {};
        if (DiskOf(member->szDevPath) == disk && KESTDiskPathParse(member->szDevPath, &path) == 0 &&
            path.partNo == partNo) {
            return true;
        }
    }
    return false;
}

// The end of the highest data partition the space uses, in bytes; 0.
uint64_t HybridSize(const SPACE_INFO *space)
{
    if (space->pRaidList == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return 0;
    }
    bool anyDegraded = false;
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        anyDegraded =
            anyDegraded || (node->pInfo != nullptr && node->pInfo->status == RAID_STATUS_DEGRADED);
    }
    // The space's flag, not the arrays' status, decides whether to look for the disk that left;
    // without the flag the name stays empty.
    std::string left = (space->status.flags & SPACE_FLAG_DEGRADED) != 0 ? DiskThatLeft(space) : "";
    int maxPart = 0;
    std::string disk;
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr || raid->pDiskList == nullptr) {
            continue;
        }
        // The first member stands for the whole array: its partition number is taken as that of
        // the others.
        const char *first = raid->pDiskList->szDevPath;
        KEST_DISK_PATH path = {};
        if (KESTDiskPathParse(first, &path) != 0 || path.partNo <= 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Bad disk path [%s]", first);
            continue;
        }
        // With no degraded array, all count. If the disk that left is known, only arrays with a
        // member on it count; if not, only the degraded ones do. With arrays on partitions 5 and 6
        // and a lost disk that had only 5, the result is 5.
        bool counts = !anyDegraded || (!left.empty() && HasMemberOn(raid, left, path.partNo)) ||
                      (left.empty() && raid->status == RAID_STATUS_DEGRADED);
        if (counts && path.partNo > maxPart) {
            maxPart = path.partNo;
            disk = DiskOf(first);
        }
    }
    if (maxPart == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get max partition num of space [%s], maxPartNo=%d",
                 space->szSpacePath, maxPart);
        return 0;
    }
    uint64_t start = 0;
    uint64_t sectors = RCPartitionConfigs(maxPart, disk.c_str(), &start, nullptr);
    if (sectors == UINT64_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition info of [%s%d]", disk.c_str(), maxPart);
        return 0;
    }
    // A partition that starts at sector 1000 and spans 5000 ends at 6000, which gives 3,072,000
    // bytes.
    return (start + sectors) * 512;
}

// The smallest disk one of the arrays (or the named one) can take; 0.
uint64_t ArraySize(const SPACE_MINIMAL_DISK_SIZE_SPEC *wanted)
{
    uint64_t smallest = 0;
    for (const RAID_LIST *node = wanted->pSpace->pRaidList; node != nullptr; node = node->pNext) {
        const RAID_INFO *raid = node->pInfo;
        // A used size of 0 would win as the smallest need and make the result too low, so such
        // arrays are skipped.
        if (raid == nullptr || raid->usedDevSize == 0 ||
            (wanted->szRaidPath != nullptr && strcmp(raid->szDevPath, wanted->szRaidPath) != 0)) {
            continue;
        }
        uint64_t need = raid->usedDevSize + KESTRaidMemberExtraSizeGet();
        int number = 0;
        // Old expansion-unit arrays sit on disks without a system area.
        if (sscanf(raid->szDevPath, "/dev/md%d", &number) == 1 && number < 100) {
            // The reserved size is counted in sectors, hence the factor 512; /dev/md2 gets it
            // added, /dev/md100 does not.
            SPACE_RESERVED_SIZE system = {SPACE_RESERVED_SYSTEM, 0, wanted->pLayoutVersion};
            need += KESTSpaceDiskReservedSizeGet(&system) * 512;
        }
        // Zero marks that no array has been taken yet.
        if (smallest == 0 || need < smallest) {
            smallest = need;
        }
    }
    return smallest;
}

}  // namespace

int KESTSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_DISK_SIZE_SPEC *pSpec, uint64_t *pSize)
{
    if (pSpec == nullptr || pSpec->pSpace == nullptr || pSize == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const SPACE_INFO *space = pSpec->pSpace;
    *pSize = 0;
    if (space->spaceType == SPACE_TYPE_SSD_CACHE) {
        const RAID_INFO *raid = space->pRaidList != nullptr ? space->pRaidList->pInfo : nullptr;
        if (raid == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return 0;
        }
        // The cache partition starts at sector 256.
        *pSize = raid->usedDevSize + KESTRaidMemberExtraSizeGet() + 256 * 512;
        return 0;
    }
    switch (space->deviceType) {
    case SPACE_DEVICE_TYPE_HYBRID:
        *pSize = HybridSize(space);
        break;
    case SPACE_DEVICE_TYPE_CUSTOM:
    case SPACE_DEVICE_TYPE_EBOX:
    case SPACE_DEVICE_TYPE_EBOX_MIXED:
    case SPACE_DEVICE_TYPE_MULTIPLE:
        *pSize = ArraySize(pSpec);
        break;
    case SPACE_DEVICE_TYPE_SINGLE:
        break;
    default:
        QLIB_LOG(LOG_DEBUG, "%s:%d unsupport space type: %d", space->deviceType);
        break;
    }
    return 0;
}
