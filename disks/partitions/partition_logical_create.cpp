/*
 * Creates a data partition numbered 5 or above behind the one before it. The layout version gives
 * the gap, and the table type read from the disk decides the route. For partition 5 the old data
 * partitions are cleaned away first, and an MS-DOS table also gets a new extended partition 3. The
 * start is worked out from the listing of the previous partition, so partitions have to be created
 * in rising order.
 */
#include "kest_disk.h"
#include "kest_ha.h"
#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "sfdisk_command.h"

namespace {

using kest::disks::Sfdisk;
using kest::disks::SfdiskWord;
using ull = unsigned long long;

// Logical partitions start this far into the room before them, past their
// extended boot record.
constexpr uint64_t kLogicalOffset = 16096;
constexpr uint64_t kCylinder = 16065;

// Makes the extended partition 3 over the disk less the reserved area, in
// whole cylinders and then multiples of 32 sectors: 0 or -1.
int ExtendedCreate(const char *disk, int version, uint64_t gap)
{
    uint64_t sectors = 0;
    const int got = KESTDiskSizeGet(disk, &sectors);
    const uint64_t reserved = KESTPartitionReservedSizeGet(version);
    uint64_t rest = 0;
    uint64_t size = 0;
    if (got <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get disk size: %s, ret = %d", disk, got);
    } else if (sectors > reserved) {
        // A disk no larger than the reserved area has no room, rather than a wrapped size.
        rest = sectors - reserved;
        // With 100000 sectors left, 6 whole cylinders make 96390 sectors, and the last multiple of
        // 32 below that is 96384.
        size = rest / kCylinder * kCylinder / 32 * 32;
    }
    QLIB_LOG(LOG_DEBUG, "%s:%d disk %s, size: %llu, reserved: %llu, after cylin: %llu", disk,
             static_cast<ull>(rest), static_cast<ull>(reserved), static_cast<ull>(size));
    // Less than one cylinder of room rounds down to 0 and is refused. A failed size query ends
    // here too, with the same error.
    if (got <= 0 || size == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get ext partition size [%s], size=%llu", disk,
                 static_cast<ull>(size));
        QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
        return -1;
    }
    const kest::disks::SfdiskCommand command =
        Sfdisk({"-N3", "-E", "-uS", "-q", "-f", SfdiskWord("-j%llu", static_cast<ull>(gap)),
                SfdiskWord("-z%llu", static_cast<ull>(size)), "-tf", "-F", disk},
               ">");
    return kest::disks::SfdiskRunLogged(command, QLIB_SOURCE_FILE, __LINE__) ? 0 : -1;
}

}  // namespace

int KESTPartitionLogicalCreate(const char *szDisk, const int *pVersion, int partNo, uint64_t size,
                               int typeId)
{
    if (pVersion == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!kest::disks::SfdiskDiskCheck(szDisk, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    QLIB_ARG_CHECK(partNo >= 5, partNo, -1);
    const int version = *pVersion;
    QLIB_LOG(LOG_ERR, "%s:%d partition layout: %d", version);
    const int index = KESTPartitionLayoutIndex(version, QLIBCConfSupportRaid());
    if (index < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout: version=%d", version);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    const uint64_t gap = gKESTPartitionLayout[index].dataGap;
    int table = 0;
    // Read before the clean-up below runs sfdisk on the table, so the later choices go by the type
    // found on entry.
    if (KESTPartitionTableTypeGet(szDisk, &table) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout of '%s'", szDisk);
        return -1;
    }

    // The partition the new one follows.
    int previous = partNo - 1;
    if (partNo == 5) {
        // Asking for partition 5 starts the data area over: partitions 3 to 128 are to be deleted,
        // so this must not be called on a disk whose data is to be kept.
        KESTPartitionClean(szDisk, KEST_PARTITION_CLEAN_DATA);
        if (table == KEST_PARTITION_TABLE_MSDOS && ExtendedCreate(szDisk, version, gap) != 0) {
            return -1;
        }
        if (table == KEST_PARTITION_TABLE_MSDOS) {
            // Partition 5 lies inside the extended partition, so only the start of partition 3
            // counts, not its size.
            previous = 3;
        } else if (table == KEST_PARTITION_TABLE_GPT) {
            // GPT needs no extended partition, so partition 5 comes after partition 2 and the gap.
            previous = 2;
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d bad partition type: %d", table);
            QLIB_ERR_SET(QLIB_ERR_UNKNOWN_TYPE);
            return -1;
        }
    }
    uint64_t previousStart = 0;
    const uint64_t previousSize = RCPartitionConfigs(previous, szDisk, &previousStart, nullptr);
    if (previousSize == ~0ull) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to RCPartitionConfigs: %d", previous);
        return -1;
    }
    // On GPT with the version 7 layout without RAID or built-in storage, partition 5 starts at
    // 4980736 + 4194304 + 262144 + 16096 = 9453280. If it is 1000000 sectors long, partition 6
    // starts at 9453280 + 1000000 + 16096 = 10469376.
    uint64_t start = previousStart + kLogicalOffset;
    if (partNo != 5) {
        start += previousSize;
    } else if (table == KEST_PARTITION_TABLE_GPT) {
        start += gap + previousSize;
    }

    // When KESTHAIsRunning gives 1, the size looked up here replaces the caller's unless it is 0.
    // If the size is still 0 after that, it is sent as -1.
    const uint64_t haSize = KESTHAIsRunning() == 1 ? KESTHADlGetPartitionSize(szDisk, 2) : 0;
    const uint64_t wanted = haSize != 0 ? haSize : size;
    const std::string sizeText = wanted != 0 ? SfdiskWord("%llu", static_cast<ull>(wanted)) : "-1";
    const kest::disks::SfdiskCommand command =
        Sfdisk({SfdiskWord("-N%d", partNo), "-uS", "-q", "-f",
                SfdiskWord("-o%llu", static_cast<ull>(start)), "-z" + sizeText,
                SfdiskWord("-t%x", static_cast<unsigned>(typeId)), "-F", szDisk},
               ">>", "/var/log/partition");
    QLIB_LOG(LOG_DEBUG, "%s:%d %s", command.Text().c_str());
    // One failure is tried again.
    if (kest::disks::SfdiskRun(command) != 0 &&
        !kest::disks::SfdiskRunLogged(command, QLIB_SOURCE_FILE, __LINE__)) {
        return -1;
    }
    return 0;
}
