#ifndef KEST_PLATFORM_PLAT_MTD_H
#define KEST_PLATFORM_PLAT_MTD_H

// The MTD devices of the boot flash. On the appliance /dev/mtdN are character
// devices and every call goes to the kernel's MTD driver; where a device path
// names a regular file, the call goes to the simulated NOR flash behind it
// (plat_flash_sim.h; not in an appliance build). Failures return -1 with
// errno set.

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#include <mtd/mtd-user.h>

#ifdef __cplusplus
extern "C" {
#endif

// Argument of KEST_MTD_SET_PART_SIZE: where in the flash the partition starts
// (an address of the flash-image directory's address space) and its size.
typedef struct {
    uint32_t offset;
    uint32_t size;
} KEST_MTD_PART_SIZE;

// Argument of KEST_MTD_SET_FIS_ENTRY: the directory entry of this name gets the
// new base, size and data length.
typedef struct {
    char name[16];  // at most 15 characters, the rest zero
    uint32_t flash_base;
    uint32_t size;
    uint32_t data_length;
} KEST_MTD_FIS_ENTRY;

// The appliance driver's two vendor ioctls.
#define KEST_MTD_SET_PART_SIZE _IOW('M', 22, KEST_MTD_PART_SIZE)
#define KEST_MTD_SET_FIS_ENTRY _IOW('M', 23, KEST_MTD_FIS_ENTRY)

// Opens a device with O_RDONLY, O_WRONLY or O_RDWR; returns a descriptor for
// the calls below.
int PlatMtdOpen(const char *device, int flags);
ssize_t PlatMtdRead(int fd, void *buffer, size_t count);
ssize_t PlatMtdWrite(int fd, const void *buffer, size_t count);
// MEMGETINFO, MEMERASE, MEMLOCK, MEMUNLOCK and the two vendor ioctls.
int PlatMtdIoctl(int fd, unsigned long request, void *argument);
int PlatMtdClose(int fd);

#ifdef __cplusplus
}

static_assert(sizeof(KEST_MTD_PART_SIZE) == 8, "vendor ioctl record");
static_assert(sizeof(KEST_MTD_FIS_ENTRY) == 28, "vendor ioctl record");
static_assert(offsetof(KEST_MTD_FIS_ENTRY, flash_base) == 16 &&
                  offsetof(KEST_MTD_FIS_ENTRY, size) == 20 &&
                  offsetof(KEST_MTD_FIS_ENTRY, data_length) == 24,
              "vendor ioctl record");
static_assert(sizeof(struct mtd_info_user) == 32 && offsetof(struct mtd_info_user, size) == 8 &&
                  offsetof(struct mtd_info_user, erasesize) == 12,
              "MEMGETINFO record");
static_assert(sizeof(struct erase_info_user) == 8, "MEMERASE record");
static_assert(MEMGETINFO == 0x80204d01 && MEMERASE == 0x40084d02 && MEMLOCK == 0x40084d05 &&
                  MEMUNLOCK == 0x40084d06,
              "MTD ioctl numbers");
static_assert(KEST_MTD_SET_PART_SIZE == 0x40084d16 && KEST_MTD_SET_FIS_ENTRY == 0x401c4d17,
              "vendor ioctl numbers");
#endif

#endif
