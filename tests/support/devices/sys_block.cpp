/*
 * Builds block devices in the simulated /sys. AddSysBlockEntry writes a bare entry with the
 * attributes given, while AddSysBlockDisk also makes a SCSI device folder below its host and links
 * the entry to it. The numbering of targets is held in the folders themselves, not in a variable.
 */
#include "support/devices/sys_block.h"

#include <cstring>
#include <dirent.h>

#include "support/devices/sys_tree.h"

namespace kest::test {

namespace {

std::string HostDir(unsigned host)
{
    return "/sys/devices/kest/host" + std::to_string(host);
}

// The targets already below a host: a new disk takes the next one.
unsigned NextTarget(unsigned host)
{
    unsigned targets = 0;
    // A host without a folder yet cannot be opened and counts as having no targets, so its first
    // disk gets target 0.
    if (DIR *dir = opendir(HostDir(host).c_str())) {
        while (dirent *entry = readdir(dir)) {
            targets += strncmp(entry->d_name, "target", 6) == 0 ? 1 : 0;
        }
        closedir(dir);
    }
    return targets;
}

}  // namespace

void AddSysBlockEntry(const std::string &name, const std::map<std::string, std::string> &attributes)
{
    SysDirMake("/sys/block/" + name);
    for (const auto &[path, content] : attributes) {
        SysAttributeWrite("/sys/block/" + name + "/" + path, content);
    }
}

void AddSysBlockDisk(const SysBlockDisk &disk)
{
    std::string host = std::to_string(disk.host);
    std::string target = std::to_string(NextTarget(disk.host));
    // The first disk on host 2 gets "host2/target2:0:0/2:0:0:0" and the next
    // "host2/target2:0:1/2:0:1:0".
    std::string device =
        "host" + host + "/target" + host + ":0:" + target + "/" + host + ":0:" + target + ":0";
    std::string deviceDir = "/sys/devices/kest/" + device;
    SysAttributeWrite(deviceDir + "/state", disk.state + "\n");
    SysAttributeWrite(deviceDir + "/model", disk.model + "\n");
    SysAttributeWrite(deviceDir + "/kest_cardreader", disk.cardReader ? "1\n" : "0\n");
    // This attribute belongs to the host, so disks that share a host share its value.
    SysAttributeWrite(HostDir(disk.host) + "/scsi_host:host" + host + "/proc_name",
                      disk.procName + "\n");
    AddSysBlockEntry(disk.name, {{"size", std::to_string(disk.sectors) + "\n"}});
    // The link is relative to /sys/block/<name>/, from where two levels up is /sys.
    SysLinkMake("/sys/block/" + disk.name + "/device", "../../devices/kest/" + device);
}

}  // namespace kest::test
