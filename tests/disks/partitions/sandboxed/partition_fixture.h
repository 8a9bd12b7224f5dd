#ifndef KEST_TESTS_PARTITION_FIXTURE_H
#define KEST_TESTS_PARTITION_FIXTURE_H

// Disks with partition tables for the layout and creation tests: sparse
// images at /dev/sdX holding MS-DOS tables, a model with or without RAID
// and built-in storage, and the partitioning tool's stand-in.

#include <string>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/formats/msdos_table.h"
#include "support/stand-ins/standin_get_key_value.h"
#include "support/stand-ins/standin_sfdisk.h"

namespace kest::test {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kTiB = 1ull << 40;

using Partitions = std::vector<MsdosPartition>;

// Partitions 1 and 2 of layout 7 on a RAID model and on another.
inline const Partitions kRaidSystem7 = {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}};
inline const Partitions kPlainSystem7 = {{1, 256, 4980480, 0x83}, {2, 4980736, 4194304, 0x82}};

struct Model {
    bool raid = true;
    bool builtInStorage = false;
};

// The model's defaults, get_key_value and the partitioning tool.
inline void SetUpModel(const Model &model)
{
    std::vector<std::pair<std::string, std::string>> defaults = {
        {"supportraid", model.raid ? "yes" : "no"},
        {"internalportcfg", "0xf"},  // sda to sdd
        {"usbportcfg", "0xf0"}};
    if (model.builtInStorage) {
        defaults.push_back({"support_buildin_storage", "yes"});
    }
    WriteSettings("/etc.defaults/kestinfo.conf", defaults);
    InstallGetKeyValueStandIn();
    InstallSfdiskStandIn();
}

// A disk image of `bytes` at /dev/<name>; with partitions, an MS-DOS table
// holding them.
inline void MakeDisk(const std::string &name, uint64_t bytes, const Partitions &partitions = {})
{
    MakeDiskImage("/dev/" + name, bytes);
    if (!partitions.empty()) {
        WriteMsdosTable("/dev/" + name, {true, partitions});
    }
}

inline Partitions With(Partitions partitions, const Partitions &more)
{
    partitions.insert(partitions.end(), more.begin(), more.end());
    return partitions;
}

// The partitioning tool's calls since the test began that change a table,
// without the program's path: "-M1 /dev/sdb".
inline std::vector<std::string> SfdiskChanges()
{
    std::vector<std::string> changes;
    const std::string program = "/sbin/sfdisk ";
    for (const std::string &call : StandInCalls()) {
        if (call.rfind(program, 0) == 0 && call.rfind(program + "-l ", 0) != 0) {
            changes.push_back(call.substr(program.size()));
        }
    }
    return changes;
}

}  // namespace kest::test

#endif
