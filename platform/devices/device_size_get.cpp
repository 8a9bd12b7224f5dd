/*
 * Measures an open descriptor in bytes or in 512-byte sectors, from the length of a regular file
 * or else by a block device ioctl. The caller's value is written only on success. Outside
 * appliance builds, a simulation check can make the byte size 0.
 */
#include <cerrno>
#include <linux/fs.h>
#include <stddef.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "plat_block.h"

#if !KEST_APPLIANCE
#include "sim/block_size_sim.h"
#endif

namespace {

bool Size64Zero(const struct stat &st)
{
#if KEST_APPLIANCE
    (void)st;
    return false;
#else
    return kest::blocksim::Size64Zero(st);
#endif
}

}  // namespace

int PlatDeviceSizeGet(int fd, uint64_t *pBytes)
{
    if (pBytes == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    // Comes before the regular file case, which would otherwise report the file's length.
    if (Size64Zero(st)) {
        *pBytes = 0;
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        *pBytes = static_cast<uint64_t>(st.st_size);
        return 0;
    }
    uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return -1;
    }
    *pBytes = bytes;
    return 0;
}

int PlatDeviceSectorsGet(int fd, uint64_t *pSectors)
{
    if (pSectors == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    // The division drops a partial last sector: 1000 bytes give 1.
    if (S_ISREG(st.st_mode)) {
        *pSectors = static_cast<uint64_t>(st.st_size) / 512;
        return 0;
    }
    // BLKGETSIZE fills an unsigned long, whose width can differ from uint64_t, so a local takes it
    // first.
    unsigned long sectors = 0;
    if (ioctl(fd, BLKGETSIZE, &sectors) != 0) {
        return -1;
    }
    *pSectors = sectors;
    return 0;
}
