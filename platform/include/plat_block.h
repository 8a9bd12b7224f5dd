#ifndef PLAT_BLOCK_H
#define PLAT_BLOCK_H

// The size of an open disk or partition in bytes: the block layer's
// BLKGETSIZE64 for a block device, the length of a regular file (disk images,
// which the test fixtures use as disks). 0, or -1 with errno.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int PlatDeviceSizeGet(int fd, uint64_t *pBytes);

#ifdef __cplusplus
}
#endif

#endif
