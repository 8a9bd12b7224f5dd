/*
 * Looks up a layout's row by version, RAID setting and built-in storage support, and gives its
 * index or -1. Version 0 is taken as version 7.
 */
#include "kest_partition.h"
#include "qlib_info.h"

int KESTPartitionLayoutIndex(int version, int raid)
{
    const int wanted = version == 0 ? 7 : version;
    const uint32_t builtIn = QLIBCConfIsSupported("support_buildin_storage") == 1 ? 1 : 0;
    for (int i = 0; i < KEST_PARTITION_LAYOUT_COUNT; ++i) {
        const KEST_PARTITION_LAYOUT &row = gKESTPartitionLayout[i];
        if (static_cast<int>(row.version) == wanted && row.raid == static_cast<uint32_t>(raid) &&
            row.builtInStorage == builtIn) {
            return i;
        }
    }
    return -1;
}
