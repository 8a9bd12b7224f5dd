/*
 * Tells whether a disk carries a known layout, and which version. Partitions 1 and 2 are read from
 * the disk and compared with the layout table's rows for the given RAID setting and the configured
 * built-in storage support. A partition that cannot be read counts as no match.
 */
#include "kest_partition.h"
#include "qlib_info.h"
#include "qlib_log.h"

int KESTPartitionCheckLayout(const char *szDisk, int raid, int *pVersion)
{
    if (szDisk == nullptr) {
        return 0;
    }
    const uint32_t builtIn = QLIBCConfIsSupported("support_buildin_storage") == 1 ? 1 : 0;
    KEST_PARTITION_RECORD found[2] = {};
    for (int i = 0; i < 2; ++i) {
        found[i].size = RCPartitionConfigs(i + 1, szDisk, &found[i].start, &found[i].typeId);
        if (found[i].size == ~0ull) {
            QLIB_LOG(LOG_DEBUG, "%s:%d %s: dont contain partition [%d]", szDisk, i + 1);
            return 0;
        }
    }
    auto same = [](const KEST_PARTITION_RECORD &a, const KEST_PARTITION_RECORD &b) {
        return a.start == b.start && a.size == b.size && a.typeId == b.typeId;
    };
    // Partition 3 is not compared, because the table gives it no fixed start or size a disk could
    // match.
    for (const KEST_PARTITION_LAYOUT &row : gKESTPartitionLayout) {
        if (row.raid == static_cast<uint32_t>(raid) && row.builtInStorage == builtIn &&
            same(row.part[0], found[0]) && same(row.part[1], found[1])) {
            if (pVersion != nullptr) {
                *pVersion = static_cast<int>(row.version);
            }
            return 1;
        }
    }
    return 0;
}
