/*
 * Tells whether each candidate disk is large enough for a space: 0 when they all are, 1 at the
 * first that is too small, -1 when something needed cannot be read. The minimum comes from
 * KESTSpaceMinimalDiskSizeGet, worked out for the system's partition layout version. Expanding a
 * hybrid space adds a second way to pass, by matching the size of a disk already in it.
 */
#include <vector>

#include "kest_disk.h"
#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_space_check.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space-blocks/space_int.h"
#include "sz_owners.h"

int KESTSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace, const QLIBSZLIST *pDisks)
{
    if (pSpace == nullptr || pDisks == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    int version = 0;
    if (KESTPartitionSysVersionGet(&version) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get partition layout");
        return -1;
    }
    SPACE_MINIMAL_DISK_SIZE_SPEC wanted = {pSpace, nullptr, &version};
    uint64_t minimal = 0;
    // Success with a size of 0 sets no minimum, and each readable disk then passes.
    if (KESTSpaceMinimalDiskSizeGet(&wanted, &minimal) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get minial disk size of space: [%s]",
                 pSpace->szSpacePath);
        return -1;
    }
    // A disk as large as one of a hybrid space's own fits it by definition.
    std::vector<uint64_t> memberSizes;
    if (task == SPACE_TASK_EXPAND && pSpace->deviceType == SPACE_DEVICE_TYPE_HYBRID) {
        kest::core::SzListPtr members(QLIBCSzListAlloc(256));
        if (members.get() == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc list");
            return -1;
        }
        if (KESTSpaceDiskEnum(pSpace, kest::base::Out(members)) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get space disks");
            return -1;
        }
        for (int i = 0; i < QLIBCSzListCount(members.get()); ++i) {
            uint64_t sectors = 0;
            // A member that cannot be read merely offers no size to match; an unreadable candidate
            // below ends the call.
            if (KESTDiskSizeGet(QLIBCSzListItem(members.get(), i), &sectors) == 1) {
                memberSizes.push_back(sectors);
            }
        }
    }
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListItem(pDisks, i);
        uint64_t sectors = 0;
        if (KESTDiskSizeGet(disk, &sectors) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk size: [%s]", disk);
            return -1;
        }
        bool sameAsMember = false;
        for (uint64_t member : memberSizes) {
            sameAsMember = sameAsMember || member == sectors;
        }
        // With a minimum of 1,024,000 bytes a disk needs 2000 sectors; one of 1990 passes only if
        // a member has exactly 1990.
        if (!sameAsMember && sectors * 512 < minimal) {
            return 1;
        }
    }
    return 0;
}
