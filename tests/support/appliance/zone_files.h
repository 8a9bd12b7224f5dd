#ifndef KEST_TESTS_ZONE_FILES_H
#define KEST_TESTS_ZONE_FILES_H

// The appliance's zone folder /usr/share/zoneinfo/Timezone/, filled from this
// machine's time-zone data: each zone file is copied under its appliance
// name and the zone list "tzlist" maps that name to the POSIX text the file
// ends with. Inside the sandbox only.

#include <string>
#include <utility>
#include <vector>

namespace kest::test {

// {appliance name, this machine's zone}, for example {"Fiji", "Pacific/Fiji"}.
void InstallZones(const std::vector<std::pair<std::string, std::string>> &zones);

// The POSIX text at the end of one of this machine's zone files ("<+12>-12").
std::string ZonePosixText(const std::string &machineZone);

}  // namespace kest::test

#endif
