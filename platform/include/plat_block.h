#ifndef KEST_PLATFORM_PLAT_BLOCK_H
#define KEST_PLATFORM_PLAT_BLOCK_H

// The size of an open disk or partition: the block layer's two size calls for
// a block device, the length of a regular file (disk images, which the test
// fixtures use as disks). 0, or -1 with errno.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bytes: BLKGETSIZE64. Some drivers answer 0 there.
int PlatDeviceSizeGet(int fd, uint64_t *pBytes);
// 512-byte sectors: the older BLKGETSIZE, whose answer is a long.
int PlatDeviceSectorsGet(int fd, uint64_t *pSectors);

#ifdef __cplusplus
}
#endif

#endif
