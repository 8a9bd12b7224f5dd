#ifndef KEST_PLATFORM_PLAT_SMART_H
#define KEST_PLATFORM_PLAT_SMART_H

// The ioctls that carry ATA commands to a disk: HDIO_GET_IDENTITY and
// HDIO_DRIVE_CMD of the ATA drivers, SCSI_IOCTL_SEND_COMMAND (the Marvell SoC
// SATA driver takes its vendor pass-through through it) and SG_IO (ATA
// PASS-THROUGH of the SCSI/ATA translation). A disk given a simulated drive
// (plat_smart_sim.h) is answered by it; every other one by the kernel.

#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>

#ifdef __cplusplus
extern "C" {
#endif

// The ioctl on an open disk: 0 (SG_IO: the device's own status is in the
// header), or -1 with errno.
int PlatSmartIoctl(int fd, unsigned long request, void *argument);

#ifdef __cplusplus
}

static_assert(HDIO_GET_IDENTITY == 0x030D && HDIO_DRIVE_CMD == 0x031F &&
                  SCSI_IOCTL_SEND_COMMAND == 1 && SG_IO == 0x2285,
              "the drivers' ioctl numbers");
#endif

#endif
