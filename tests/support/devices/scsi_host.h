#ifndef KEST_TESTS_SCSI_HOST_H
#define KEST_TESTS_SCSI_HOST_H

// Expansion-unit chips as the kernel shows them: a SCSI host directory
// /sys/class/scsi_host/hostN/ with the info file kest_pm_info and the GPIO
// attribute kest_pm_gpio, behind which the platform's simulated chip answers
// (plat_ebox_gpio_sim.h). Also the unit-order file /tmp/eunitseq and the BIOS
// device that says whether the hardware has expansion units.

#include <string>
#include <utility>
#include <vector>

#include "plat_ebox_gpio_sim.h"

namespace kest::test {

using InfoLines = std::vector<std::pair<std::string, std::string>>;

// "/sys/class/scsi_host/hostN/".
std::string ScsiHostDir(unsigned host);

// A host directory whose kest_pm_info holds the lines in order (key=value)
// and whose GPIO attribute is a simulated chip in the given state. Returns the
// directory.
std::string ScsiHostAdd(unsigned host, const InfoLines &info,
                        const gpiosim::Chip &chip = gpiosim::Chip());
// A host without an expansion-unit chip (an internal SATA port).
std::string ScsiHostAddPlain(unsigned host);
// Removes every host directory.
void ScsiHostsClear();

// The info lines of a chip: deviceid, EMID, Unique, the disks behind it, the
// error state and the two keys that tie cascaded chips to their unit.
struct ChipInfo {
    std::string deviceId = "3826";
    std::string emid = "0";
    std::string unique = "QE713";
    std::string disks;  // "/dev/sdga,/dev/sdgb"
    std::string errorHandle = "no";
    std::string sataHost = "1";
    std::string portNo = "1";
};
InfoLines ChipInfoLines(const ChipInfo &chip);

// /tmp/eunitseq with the key eunitseq.
void UnitSequenceWrite(const std::string &sequence);

// The BIOS device as a simulation answering the expansion-unit support kind.
void BiosDeviceCreate(int supportKind);

}  // namespace kest::test

#endif
