#include "support/stand-ins/standin_sfdisk.h"

#include <cstdio>

#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_sfdisk_files.h"

namespace kest::test {

void InstallSfdiskStandIn(const std::map<std::string, std::vector<SfdiskPartition>> &listed)
{
    for (const auto &[disk, partitions] : listed) {
        for (const SfdiskPartition &p : partitions) {
            SetSfdiskListingLine(disk, p.number,
                                 SfdiskListingLine(disk, p.number, p.start, p.size, p.type));
        }
    }
    WriteFile("/sbin/sfdisk", ReadFile(KEST_BIN_DIR "/kest-sfdisk"), 0755);
}

void SetSfdiskListingLine(const std::string &disk, int number, const std::string &line)
{
    WriteFile(SfdiskListingFile(disk, number), line + "\n");
}

void FailSfdiskCall(const std::string &argument, int nth)
{
    std::string rules = Exists(kSfdiskFailures) ? ReadFile(kSfdiskFailures) : std::string();
    // Appended to the rules already there, one "<argument> <nth>" per line, such as "-N5 2", so
    // several failures can be set.
    WriteFile(kSfdiskFailures, rules + argument + " " + std::to_string(nth) + "\n");
}

}  // namespace kest::test
