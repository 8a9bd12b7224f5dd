#ifndef PLAT_BIOS_H
#define PLAT_BIOS_H

// The appliance's hardware BIOS device (/dev/kestbios) and its ioctls. On the
// appliance it is a character device of the vendor driver; where the device
// path names a regular file, the calls go to its simulation
// (plat_bios_sim.h). Failures return -1 with errno set.

#include <sys/ioctl.h>

// The expansion-unit support kind: the driver writes one 32-bit integer; 0
// and 3 mean the hardware has no expansion units.
#define KEST_BIOS_EBOX_SUPPORT_GET _IOR('K', 41, int)

#ifdef __cplusplus
extern "C" {
#endif

// Opens the device read-write; the caller closes the descriptor with close().
int PlatBiosOpen(const char *device);
// One ioctl on a descriptor from PlatBiosOpen.
int PlatBiosIoctl(int fd, unsigned long request, void *argument);

#ifdef __cplusplus
}

static_assert(sizeof(int) == 4 && KEST_BIOS_EBOX_SUPPORT_GET == 0x80044b29,
              "the driver's expansion-unit support ioctl");
#endif

#endif
