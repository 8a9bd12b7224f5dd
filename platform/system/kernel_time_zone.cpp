/*
 * Sets the kernel's zone, not its clock, in KEST_APPLIANCE builds; other builds record it.
 */
#include <sys/time.h>

#include "plat_time_zone.h"

#if !KEST_APPLIANCE
#include "sim/time_zone_sim_device.h"
#endif

int PlatKernelTimeZoneSet(int minutesWest, int dstTime)
{
#if KEST_APPLIANCE
    struct timezone zone = {minutesWest, dstTime};
    return settimeofday(nullptr, &zone);
#else
    return kest::tzsim::device::Record(minutesWest, dstTime);
#endif
}
