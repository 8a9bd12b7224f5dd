/*
 * Fills the appliance's zone folder from this machine's zone files: InstallZones copies each one
 * and asks ZonePosixText for the rule text that goes into the list.
 */
#include "support/appliance/zone_files.h"

#include <stdexcept>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

const std::string kMachineZones = "/usr/share/zoneinfo/";
const std::string kApplianceZones = "/usr/share/zoneinfo/Timezone/";

}  // namespace

std::string ZonePosixText(const std::string &machineZone)
{
    // A zone file of version 2 or later ends with "\n<text>\n".
    std::string content = ReadFile(kMachineZones + machineZone);
    size_t end = content.size();
    // The search starts just before the final line end, so it finds the one that opens the text.
    // For "\n<+12>-12\n" the substring below drops both line ends and gives "<+12>-12".
    size_t start = end >= 2 ? content.rfind('\n', end - 2) : std::string::npos;
    if (end < 2 || content[end - 1] != '\n' || start == std::string::npos) {
        throw std::runtime_error(machineZone + " has no POSIX text");
    }
    return content.substr(start + 1, end - start - 2);
}

void InstallZones(const std::vector<std::pair<std::string, std::string>> &zones)
{
    std::string list;
    for (const auto &[name, machineZone] : zones) {
        WriteFile(kApplianceZones + name, ReadFile(kMachineZones + machineZone));
        list += name + "=" + ZonePosixText(machineZone) + "\n";
    }
    WriteFile(kApplianceZones + "tzlist", list);
}

}  // namespace kest::test
