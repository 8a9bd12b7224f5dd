/*
 * Tells whether a disk belongs to an md array, and to which, from the superblocks it carries.
 * Partitions 3 and 5 are tried first, then the whole disk. Returns 1 with the array number, 0 when
 * none is found and -1 for a null disk.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

// Whole disks are members only of the arrays above md100.
constexpr int kLastPartitionArray = 100;

// The md number of the array whose superblock the device carries, or -1.
int ArrayOf(const char *device)
{
    RAID_SUPERBLOCK sb{};
    if (KESTRaidSuperblockGet(device, &sb) != 1) {
        return -1;
    }
    int md = -1;
    if (sscanf(sb.szDevPath, "/dev/md%d", &md) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sscanf [%s], errno=%m", sb.szDevPath);
        return -1;
    }
    return md;
}

}  // namespace

int KESTRaidDiskIsUsedByRaid(const char *szDisk, int *pMdNum)
{
    if (szDisk == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int md = -1;
    for (int partNo : {3, 5}) {
        char partition[128];
        // Once partition 3 has named an array, partition 5 is not read.
        if (md < 0 &&
            KESTDiskDevicePartitionPathGet(szDisk, partNo, partition, sizeof partition) == 0) {
            md = ArrayOf(partition);
        }
    }
    // The whole disk is looked at only when the partitions gave nothing and the layout check does
    // not answer 1.
    if (md < 0 && KESTPartitionCheckLayout(szDisk, QLIBCConfSupportRaid(), nullptr) != 1) {
        std::string disk =
            strncmp(szDisk, "/dev/", 5) == 0 ? szDisk : std::string("/dev/") + szDisk;
        int whole = ArrayOf(disk.c_str());
        // The limit itself is excluded: md100 gives -1, md101 is accepted.
        md = whole > kLastPartitionArray ? whole : -1;
    }
    if (md < 0) {
        // *pMdNum is left as it was, so callers must test the result before using it.
        return 0;
    }
    if (pMdNum != nullptr) {
        *pMdNum = md;
    }
    return 1;
}
