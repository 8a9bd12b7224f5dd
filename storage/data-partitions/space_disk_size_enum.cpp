/*
 * Measures each listed disk and works out how much of it partitions can use. Every entry gets the
 * raw size, the size cut to alignment, and the space left once the system area is also taken off.
 * The planners build on these figures. The array is allocated here, comes back in the order of the
 * list, and must be released with free.
 */
#include <cstdlib>
#include <cstring>

#include "kest_disk.h"
#include "kest_ha.h"
#include "kest_space_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using ull = unsigned long long;

// What is left of the disk past the reserved area; 0 when the area takes
// it all (never a wrapped size).
uint64_t Remaining(uint64_t size, uint64_t reserved)
{
    return size > reserved ? size - reserved : 0;
}

// The disk's sectors, or those high availability offers for it when fewer:
// true, or false when the disk cannot be read or is gone.
bool DiskSize(const char *disk, uint64_t *pSize)
{
    if (KESTDiskSizeGet(disk, pSize) != 1) {
        return false;
    }
    // While high availability runs, the smaller size wins, so a disk of 1000 sectors offered as
    // 900 counts as 900. An offer of 0 is ignored and the disk's own size stands.
    if (KESTHAIsRunning() == 1) {
        const uint64_t offered = KESTHADlGetPartitionSize(disk, 0);
        if (offered != 0 && offered < *pSize) {
            QLIB_LOG(LOG_ERR, "%s:%d Change the ullDiskSize from %llu => %llu.",
                     static_cast<ull>(*pSize), static_cast<ull>(offered));
            *pSize = offered;
        }
    }
    return true;
}

}  // namespace

int KESTSpaceDiskSizeEnum(const QLIBSZLIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes)
{
    const int count = QLIBCSzListCount(pDisks);
    // The output pointer must be null on entry, so that an array the caller still holds is not
    // overwritten.
    if (count < 1 || ppSizes == nullptr || *ppSizes != nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *sizes =
        static_cast<SPACE_DISK_SIZE *>(calloc(static_cast<size_t>(count), sizeof(SPACE_DISK_SIZE)));
    if (sizes == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc for disk size, errno=%m");
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const char *disk = QLIBCSzListItem(pDisks, i);
        SPACE_DISK_SIZE &element = sizes[i];
        // One unreadable disk fails the whole call, since a shorter array would no longer match
        // the list.
        if (disk == nullptr || strlen(disk) >= sizeof element.szDisk ||
            !DiskSize(disk, &element.size)) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get disk '%s' size", disk != nullptr ? disk : "");
            QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
            free(sizes);
            return -1;
        }
        // The length check above leaves room for the name and its terminator.
        strcpy(element.szDisk, disk);
        // A disk of size 0 keeps its entry, with the zeros from calloc.
        // KESTSpaceDiskReservedSizeGet would reject it as a bad parameter.
        if (element.size == 0) {
            continue;
        }
        SPACE_RESERVED_SIZE align = {SPACE_RESERVED_ALIGN, element.size, nullptr};
        SPACE_RESERVED_SIZE data = {SPACE_RESERVED_SYSTEM | SPACE_RESERVED_ALIGN, element.size,
                                    &layoutVersion};
        // With 1000 sectors and, say, 600 reserved for the system, the aligned size is 1000 - 8 =
        // 992 and the unallocated space 1000 - 608 = 392.
        element.alignedSize = Remaining(element.size, KESTSpaceDiskReservedSizeGet(&align));
        element.unallocated = Remaining(element.size, KESTSpaceDiskReservedSizeGet(&data));
    }
    *ppSizes = sizes;
    return count;
}
