#ifndef KEST_PLATFORM_PLAT_BIOS_H
#define KEST_PLATFORM_PLAT_BIOS_H

// The appliance's hardware BIOS device (/dev/kestbios) and its ioctls. On the
// appliance it is a character device of the vendor driver; where the device
// path names a regular file, the calls go to its simulation
// (plat_bios_sim.h). Failures return -1 with errno set.

#include <sys/ioctl.h>

// The expansion-unit support kind: the driver writes one 32-bit integer; 0
// and 3 mean the hardware has no expansion units.
#define KEST_BIOS_EBOX_SUPPORT_GET _IOR('K', 41, int)

// The power schedule's calls. Each argument is a record the driver reads and
// writes back; its size is part of the number.
// The table of power-on times (308 bytes: two 32-bit integers, 100 rows of
// three bytes).
#define KEST_BIOS_POWER_ON_TABLE_SET _IOC(_IOC_READ | _IOC_WRITE, 'K', 0x13, 308)
// The EuP (deep power-off) state: the call's result; the argument is 0.
#define KEST_BIOS_EUP_STATE_GET _IOWR('K', 0xDA, int)
// A super-I/O register {logical device, register, value}, read or written.
#define KEST_BIOS_SUPERIO_READ _IOC(_IOC_READ | _IOC_WRITE, 'K', 0xD8, 3)
#define KEST_BIOS_SUPERIO_WRITE _IOC(_IOC_READ | _IOC_WRITE, 'K', 0xD9, 3)
// A hardware event (136 bytes: code, length, 127 bytes of text, a flag).
#define KEST_BIOS_EVENT_SEND _IOC(_IOC_READ | _IOC_WRITE, 'K', 0x01, 136)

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
static_assert(KEST_BIOS_POWER_ON_TABLE_SET == 0xc1344b13 && KEST_BIOS_EUP_STATE_GET == 0xc0044bda &&
                  KEST_BIOS_SUPERIO_READ == 0xc0034bd8 && KEST_BIOS_SUPERIO_WRITE == 0xc0034bd9 &&
                  KEST_BIOS_EVENT_SEND == 0xc0884b01,
              "the driver's power-schedule ioctls");
#endif

#endif
