/*
 * Lays out SCSI host directories for the code under test to find. ScsiHostAdd joins the info
 * lines, usually from ChipInfoLines, into one attribute and then creates the simulated chip in the
 * same directory. The unit-order file and the BIOS device are separate pieces a test sets on its
 * own.
 */
#include "support/devices/scsi_host.h"

#include <stdexcept>

#include "support/appliance/appliance.h"
#include "plat_bios_sim.h"
#include "support/devices/sys_tree.h"

namespace kest::test {

namespace {

constexpr const char *kScsiHostRoot = "/sys/class/scsi_host";

}  // namespace

std::string ScsiHostDir(unsigned host)
{
    // The path ends with a slash, so callers append attribute names directly.
    return std::string(kScsiHostRoot) + "/host" + std::to_string(host) + "/";
}

std::string ScsiHostAdd(unsigned host, const InfoLines &info, const gpiosim::Chip &chip)
{
    std::string dir = ScsiHostDir(host);
    std::string text;
    for (const auto &[key, value] : info) {
        // Each pair becomes one line, as "EMID=0"; order and repeated keys are kept as given.
        text += key + "=" + value + "\n";
    }
    SysAttributeWrite(dir + "kest_pm_info", text);
    if (gpiosim::Create(dir, chip) != 0) {
        throw std::runtime_error("cannot create the simulated chip of " + dir);
    }
    return dir;
}

std::string ScsiHostAddPlain(unsigned host)
{
    std::string dir = ScsiHostDir(host);
    SysAttributeWrite(dir + "proc_name", "ahci\n");
    return dir;
}

void ScsiHostsClear()
{
    // The root is made again after the removal, so a scan finds an empty directory instead of a
    // missing one.
    SysRemove(kScsiHostRoot);
    SysDirMake(kScsiHostRoot);
}

InfoLines ChipInfoLines(const ChipInfo &chip)
{
    // The vendor and deep-sleep values are fixed here; a test varies the others through ChipInfo.
    return {
        {"vendorid", "1095"},
        {"deviceid", chip.deviceId},
        {"EMID", chip.emid},
        {"Unique", chip.unique},
        {"kest_device_list", chip.disks},
        {"error_handle", chip.errorHandle},
        {"deepsleep_support", "no"},
        {"sata_host", chip.sataHost},
        {"port_no", chip.portNo},
    };
}

void UnitSequenceWrite(const std::string &sequence)
{
    WriteFile("/tmp/eunitseq", "eunitseq=" + sequence + "\n");
}

void BiosDeviceCreate(int supportKind)
{
    // The order matters: the device has to exist before it can be given an answer, and outside the
    // sandbox neither call is made.
    if (!InSandbox() || biossim::Create("/dev/kestbios") != 0 ||
        biossim::SetAnswer("/dev/kestbios", "ebox-support", supportKind) != 0) {
        throw std::runtime_error("cannot create the simulated BIOS device");
    }
}

}  // namespace kest::test
