#ifndef KEST_TESTS_SYS_BLOCK_H
#define KEST_TESTS_SYS_BLOCK_H

// Block devices as the appliance kernel shows them under /sys/block (the
// sandbox's /sys is a plain folder). A disk's "device" is a link to its SCSI
// device's folder (state, model, kest_cardreader), two levels below its
// host's folder, which holds "scsi_host:hostN/proc_name" (the name of the
// host's driver); so "/sys/block/<disk>/device/../../scsi*/proc_name"
// resolves through the link as on the appliance.

#include <cstdint>
#include <map>
#include <string>

namespace kest::test {

struct SysBlockDisk {
    std::string name;               // "sdb"
    unsigned host = 0;              // the SCSI host it hangs on; disks may share one
    std::string model;              // written with a line end, as the kernel does
    std::string state = "running";  // likewise
    std::string procName = "ahci";  // the host driver
    bool cardReader = false;
    uint64_t sectors = 0;  // /sys/block/<name>/size
};

// The disk's /sys/block entry and its SCSI device and host.
void AddSysBlockDisk(const SysBlockDisk &disk);

// A /sys/block entry of any kind (md arrays, partitions) holding attribute
// files: path below /sys/block/<name>/ to content ({"md/level", "raid5\n"}).
void AddSysBlockEntry(const std::string &name,
                      const std::map<std::string, std::string> &attributes = {});

}  // namespace kest::test

#endif
