#ifndef KEST_PLATFORM_PLAT_TIME_ZONE_SIM_H
#define KEST_PLATFORM_PLAT_TIME_ZONE_SIM_H

// Where builds other than an appliance's record the zone PlatKernelTimeZoneSet
// is given (plat_time_zone.h), as "<minutes west> <dst type>\n".

#define PLAT_TIME_ZONE_RECORD "/dev/.tzsim"

namespace kest::tzsim {

// The zone recorded last: true with its values, false when none was.
bool Recorded(int &minutesWest, int &dstTime);

}  // namespace kest::tzsim

#endif
