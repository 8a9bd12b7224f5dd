#include "qlib_log.h"
#include "kest_partition.h"
#include "updt_analyze.h"

int UPDTIsSysPartitionResizable(uint64_t partition1Sectors)
{
    uint64_t start = 0;
    uint32_t typeId = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &start, &typeId) == UINT64_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    // Only the old layouts whose data partition starts late left room to
    // grow the system partition into.
    if (start <= 1333331) {
        QLIB_LOG(LOG_ERR, "%s:%d System Partition is not resizeable. (%llu)",
                 static_cast<unsigned long long>(start));
        return 0;
    }
    return partition1Sectors == 273042 || partition1Sectors == 530082 ? 1 : 0;
}
