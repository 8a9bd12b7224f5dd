/*
 * Maps a space's device type to the way its disks are partitioned: logical layers, one primary
 * partition, or none. The answer steers both the planning and the writing of partitions.
 */
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The old expansion-unit arrays above md100 are built on whole disks.
constexpr int kLastPartitionArray = 100;

}  // namespace

int KESTSpaceDiskDataPartitionTypeGet(int deviceType, const RAID_INFO *pRaid, int *pType)
{
    if (pType == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (deviceType) {
    case SPACE_DEVICE_TYPE_HYBRID:
        *pType = SPACE_LAYOUT_LOGICAL;
        break;
    case SPACE_DEVICE_TYPE_EBOX:
        *pType = SPACE_LAYOUT_WHOLE_DISK;
        break;
    // The device type alone does not settle this case, so the RAID is required: md100 still gets a
    // primary partition, md101 takes whole disks.
    case SPACE_DEVICE_TYPE_EBOX_MIXED:
        if (pRaid == nullptr) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to decide data partition layout type: errno=no RAID info");
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        *pType =
            pRaid->mdNum > kLastPartitionArray ? SPACE_LAYOUT_WHOLE_DISK : SPACE_LAYOUT_PRIMARY;
        break;
    // Device types not named above fall back to a primary partition and do not fail.
    default:
        *pType = SPACE_LAYOUT_PRIMARY;
        break;
    }
    return 0;
}
