#ifndef KEST_PLATFORM_TIME_ZONE_SIM_DEVICE_H
#define KEST_PLATFORM_TIME_ZONE_SIM_DEVICE_H

namespace kest::tzsim::device {

// PlatKernelTimeZoneSet where the kernel's zone is left alone: records the
// zone in PLAT_TIME_ZONE_RECORD. 0, or -1 with errno.
int Record(int minutesWest, int dstTime);

}  // namespace kest::tzsim::device

#endif
