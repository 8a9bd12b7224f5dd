#ifndef KEST_PLATFORM_PLAT_TIME_ZONE_H
#define KEST_PLATFORM_PLAT_TIME_ZONE_H

// The kernel's time zone (settimeofday with no time). Only an appliance build
// makes the call: the kernel's zone is not namespaced, so elsewhere a test
// would change the machine's. Other builds record it instead
// (plat_time_zone_sim.h). 0, or -1 with errno.

#ifdef __cplusplus
extern "C" {
#endif

int PlatKernelTimeZoneSet(int minutesWest, int dstTime);

#ifdef __cplusplus
}
#endif

#endif
