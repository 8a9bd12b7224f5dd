#ifndef PLAT_TIME_ZONE_H
#define PLAT_TIME_ZONE_H

// The kernel's time zone (settimeofday with no time). Only an appliance build
// makes the call: the kernel's zone is not namespaced, so elsewhere a test
// would change the machine's. Other builds record it in PLAT_TIME_ZONE_RECORD
// instead, as "<minutes west> <dst type>\n". 0, or -1 with errno.

#define PLAT_TIME_ZONE_RECORD "/dev/.tzsim"

#ifdef __cplusplus
extern "C" {
#endif

int PlatKernelTimeZoneSet(int minutesWest, int dstTime);

#ifdef __cplusplus
}

namespace kest::tzsim {

// The zone recorded last: true with its values, false when none was.
bool Recorded(int &minutesWest, int &dstTime);

}  // namespace kest::tzsim
#endif

#endif
