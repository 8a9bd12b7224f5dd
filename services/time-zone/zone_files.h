#ifndef KEST_SERVICES_ZONE_FILES_H
#define KEST_SERVICES_ZONE_FILES_H

// What the time zone calls read of the zone list and the clock file.

#include <string>

namespace kest::services {

// The POSIX text the zone list gives the zone (under 80 bytes): false when
// the list lacks the zone or cannot be read.
bool ZoneListText(const char *list, const char *zone, std::string *text);

// 1 when the clock file's UTC reads "true" (in any case), 0 for any other
// value, -1 when the file has no UTC or cannot be read.
int ClockDaylightFlag(const char *clock);

}  // namespace kest::services

#endif
