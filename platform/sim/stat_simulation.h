#ifndef KEST_PLATFORM_STAT_SIMULATION_H
#define KEST_PLATFORM_STAT_SIMULATION_H

// The extended stat calls as a kernel without them can offer them: statx for
// the standard fields and the birth time, an extended attribute for a
// creation time set by us, and the case-insensitive lookup in user space.

#include "kest_platform_stat.h"

namespace kest::platform {

// What a stat call examines: a path (its final link followed or not) or an
// open descriptor (path null).
struct StatTarget {
    const char *path;
    int fd;
    bool follow;
};

int SimulatedStat(const StatTarget &target, unsigned int flags, KESTSTAT *st);
int SimulatedSetCrtime(const char *path, const KESTTIMESPEC *crtime);

}  // namespace kest::platform

#endif
