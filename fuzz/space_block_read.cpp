// The space superblock of a disk as anything may have left it: the bytes
// stand at byte 20480 of a disk.

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "space-blocks/space_int.h"
#include "kest_space.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("disk", MFD_CLOEXEC);
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    if (fd >= 0 && block != nullptr &&
        pwrite(fd, data, size, KEST_BLOCK_DISK_OFFSET) == static_cast<ssize_t>(size)) {
        KESTSpaceBlockReset(block);
        kest::storage::ReadSpaceBlock(fd, "/dev/sda", block);
    }
    KESTSpaceBlockFree(block);
    if (fd >= 0) {
        close(fd);
    }
    return 0;
}
