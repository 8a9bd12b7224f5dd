/*
 * Creates a disk's partitions by running sfdisk with sizes from the layout row that fits the
 * partition version and RAID support. A data request makes partition 3 alone; a system request
 * calls KESTPartitionTableAdd and then makes partitions 1 and 2. Both paths leave their last
 * command in one variable, which is run at the end.
 */
#include "kest_disk.h"
#include "kest_ha.h"
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "sfdisk_line.h"

namespace {

using kest::disks::SfdiskLine;
using ull = unsigned long long;

// The line of the data partition: the size high availability reserves on
// it, or the rest of the disk.
std::string DataPartitionLine(const char *disk, const KEST_PARTITION_LAYOUT &row, unsigned type)
{
    // A size of 0, whether high availability is off or reserves nothing, falls through to the
    // command that takes the rest of the disk.
    uint64_t haSize = KESTHAIsRunning() == 1 ? KESTHADlGetPartitionSize(disk, 3) : 0;
    if (haSize != 0) {
        return SfdiskLine("/sbin/sfdisk -N%d -uS -q -f -j%llu -z%llu -t%x -F %s >/dev/null 2>&1", 3,
                          static_cast<ull>(row.dataGap), static_cast<ull>(haSize), type, disk);
    }
    const char *sas = KESTDiskInterfaceKindGet() == KEST_DISK_INTERFACE_SAS ? "-A" : "";
    return SfdiskLine("/sbin/sfdisk -N%d %s -uS -q -f -j%llu -z-1 -t%x -F %s >/dev/null 2>&1", 3,
                      sas, static_cast<ull>(row.dataGap), type, disk);
}

}  // namespace

int KESTPartitionCreate(const char *szDisk, int what, const int *pVersion)
{
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    // The disk is checked before this, so a bad disk fails even when no partition is asked for.
    if ((what & (KEST_PARTITION_CREATE_SYSTEM | KEST_PARTITION_CREATE_DATA)) == 0) {
        return 0;
    }
    int version = 0;
    // The caller's version takes precedence over the system's.
    if (pVersion != nullptr) {
        version = *pVersion;
    } else if (KESTPartitionSysVersionGet(&version) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition version");
        return -1;
    }
    const int raid = QLIBCConfSupportRaid();
    const int index = KESTPartitionLayoutIndex(version, raid);
    if (index < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout: version=%d", version);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    const KEST_PARTITION_LAYOUT &row = gKESTPartitionLayout[index];
    // With RAID support all three partitions get the RAID type; without it, swap alone differs
    // from the Linux type.
    const unsigned systemType = raid ? KEST_PARTITION_TYPE_RAID : KEST_PARTITION_TYPE_LINUX;
    const unsigned swapType = raid ? KEST_PARTITION_TYPE_RAID : KEST_PARTITION_TYPE_SWAP;
    const unsigned dataType = systemType;

    std::string line;
    // The data bit wins: with both bits set, only partition 3 is made.
    if (what & KEST_PARTITION_CREATE_DATA) {
        line = DataPartitionLine(szDisk, row, dataType);
    } else {
        if (KESTPartitionTableAdd(szDisk) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to partition disk %s, err=%d", szDisk, 255);
            return -1;
        }
        int status = kest::disks::SfdiskRun(
            SfdiskLine("/sbin/sfdisk -N1 -uS -q -f -j%llu -z%llu -t%x -F %s > /dev/null 2>&1",
                       static_cast<ull>(row.part[0].start), static_cast<ull>(row.part1Size),
                       systemType, szDisk));
        // Partition 2 is not attempted once partition 1 has failed.
        if (status != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to partition disk %s, err=%d", szDisk, status);
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
        line = SfdiskLine("/sbin/sfdisk -N2 -uS -q -f -j0 -z%llu -t%x -F %s > /dev/null 2>&1",
                          static_cast<ull>(row.part2Size), swapType, szDisk);
    }
    return kest::disks::SfdiskRunLogged(line, QLIB_SOURCE_FILE, __LINE__) ? 0 : -1;
}
