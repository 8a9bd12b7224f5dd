#ifndef KEST_PLATFORM_PLAT_EBOX_GPIO_H
#define KEST_PLATFORM_PLAT_EBOX_GPIO_H

// The GPIO attribute of an expansion-unit chip (kest_pm_gpio in the chip's
// SCSI host directory). A written word either addresses a register, which the
// attribute then shows as a "gpio=0x..." line, or drives the chip's outputs.
// On the appliance the attribute lives in sysfs; where the host directory is
// not on sysfs, a simulated chip answers (plat_ebox_gpio_sim.h).

#ifdef __cplusplus
extern "C" {
#endif

// Writes the word as "0x%x" (lower-case, no newline) into the attribute,
// replacing what it held: 0, or -1 with errno.
int PlatEBoxGpioWrite(const char *path, unsigned int value);

#ifdef __cplusplus
}
#endif

#endif
