/*
 * Counts the listed disks that are readable and large enough, and returns 0 when that count lies
 * within the limit, else -1.
 */
#include "kest_disk.h"
#include "kest_space_check.h"
#include "qlib_log.h"

int KESTSpaceDiskCheckLimit(const QLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *pLimit)
{
    if (pLimit == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    int count = 0;
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        const char *disk = QLIBCSzListItem(pDisks, i);
        uint64_t sectors = 0;
        if (KESTDiskSizeGet(disk, &sectors) != 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk information '%s'", disk);
            continue;
        }
        // Sizes are compared in bytes: a member size of 1,000,000 needs 1954 sectors, as 1953 give
        // 999,936. A member size of 0 counts each readable disk.
        if (pLimit->memberSize == 0 || sectors * 512 >= pLimit->memberSize) {
            ++count;
        }
    }
    // A negative bound is not enforced.
    if (pLimit->minDisks >= 0 && count < pLimit->minDisks) {
        QLIB_LOG(LOG_ERR, "%s:%d Disks is not enough for building : diskCount=%d, minimal: %d",
                 count, pLimit->minDisks);
        return -1;
    }
    if (pLimit->maxDisks >= 0 && count > pLimit->maxDisks) {
        QLIB_LOG(LOG_ERR, "%s:%d Disks count is too much for building : diskCount=%d, maximal: %d",
                 count, pLimit->maxDisks);
        return -1;
    }
    return 0;
}
