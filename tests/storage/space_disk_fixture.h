#ifndef KEST_TESTS_SPACE_DISK_FIXTURE_H
#define KEST_TESTS_SPACE_DISK_FIXTURE_H

// Disks as the data-partition planning and the disk preparation meet them:
// blank, with the system partitions of layout 7 (members of md0 and md1),
// or also with the extended partition and logical data partition 5 of a
// hybrid space; a model of eight bays; the calls that change tables.

#include <string>
#include <utility>
#include <vector>

#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_disk.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/harness/container_view.h"
#include "support/formats/msdos_table.h"
#include "support/stand-ins/standin_sfdisk.h"
#include "support/storage/storage_fixture.h"

namespace kest::test {

constexpr uint64_t kSectorsPerGiB = 2097152;
constexpr uint64_t kTB = 1000ull * 1000 * 1000 * 1000;
// Where the layout puts them, in sectors.
constexpr uint64_t kExtendedStart = 9437184;
constexpr uint64_t kPart5Start = 9453280;

// Eight internal bays (sda to sdh), USB ports q to t, eSATA port i with
// whatever expansion units are listed; the partitioning tool.
inline void DiskModel(int maxDisks = 8)
{
    WriteSettings("/etc.defaults/kestinfo.conf", {{"supportraid", "yes"},
                                                  {"internalportcfg", "0xff"},
                                                  {"usbportcfg", "0xf0000"},
                                                  {"esataportcfg", "0x100"},
                                                  {"maxdisks", std::to_string(maxDisks)}});
    InstallSfdiskStandIn();
}

inline std::vector<MsdosPartition> SystemPartitions()
{
    return {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}};
}

// A disk holding only the system partitions, with their nodes.
inline void SystemDisk(StorageFixture &fixture, const std::string &name, uint64_t bytes)
{
    fixture.AddDisk(name, bytes);
    WriteMsdosTable("/dev/" + name, {true, SystemPartitions()});
    fixture.AddPartition(name + "1");
    fixture.AddPartition(name + "2");
}

// A disk of a hybrid space: the system partitions, the extended partition
// to the disk's end in whole cylinders, and partition 5 of the size.
inline void HybridDisk(StorageFixture &fixture, const std::string &name, uint64_t bytes,
                       uint64_t part5)
{
    SystemDisk(fixture, name, bytes);
    const uint64_t extended = (bytes / 512 - kExtendedStart) / 16065 * 16065 / 32 * 32;
    std::vector<MsdosPartition> partitions = SystemPartitions();
    partitions.push_back({3, kExtendedStart, extended, 0x0f});
    partitions.push_back({5, kPart5Start, part5, 0xfd});
    WriteMsdosTable("/dev/" + name, {true, partitions});
    fixture.AddPartition(name + "5", kPart5Start, part5);
}

// md0 and md1 over partitions 1 and 2 of the disks, of `designed` members.
inline void SystemArrays(StorageFixture &fixture, const std::vector<std::string> &disks,
                         int designed)
{
    for (unsigned md : {0u, 1u}) {
        std::vector<std::string> members;
        for (const std::string &disk : disks) {
            members.push_back(disk + std::to_string(md + 1));
        }
        StorageArray array = InSyncArray(md, 1, members);
        array.raidDisks = designed;
        fixture.AddArray(array);
    }
}

// A hybrid volume of redundancy 1 over the running arrays.
inline SPACE_INFO *HybridSpace(const std::vector<std::string> &arrays)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->spaceType = SPACE_TYPE_VOLUME;
    space->deviceType = SPACE_DEVICE_TYPE_HYBRID;
    space->redundancy = 1;
    snprintf(space->szSpacePath, sizeof space->szSpacePath, "/volume1");
    snprintf(space->szDevPath, sizeof space->szDevPath, "/dev/vg1/volume_1");
    for (const std::string &md : arrays) {
        RAID_INFO *info = nullptr;
        if (KESTRaidInfoGet(md.c_str(), &info) == 1) {
            KESTRaidListPush(&space->pRaidList, info);
        }
    }
    if (space->pRaidList != nullptr) {
        space->pRaidList->refCount = 1;
    }
    return space;
}

// A new list of the texts; the caller frees it.
inline PQLIBSZLIST NewList(const std::vector<std::string> &items)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(128);
    for (const std::string &item : items) {
        QLIBCSzListPush(&list, item.c_str());
    }
    return list;
}

// Prepares the disks for a space of the device type (an existing space's
// when given): the member paths, or {"failed"}.
inline std::vector<std::string> PrepareDisks(const std::vector<std::string> &disks, int deviceType,
                                             const SPACE_INFO *space, const int *level,
                                             int redundancy = 1)
{
    PQLIBSZLIST list = NewList(disks);
    const SPACE_DISK_INIT_SPEC wanted = {redundancy, deviceType, list, 0, space, nullptr, level};
    PQLIBSZLIST paths = nullptr;
    std::vector<std::string> result = {"failed"};
    if (KESTSpaceDiskInit(&wanted, &paths, nullptr) == 0) {
        result = Items(paths);
    }
    QLIBCSzListFree(paths);
    QLIBCSzListFree(list);
    return result;
}

// Of recorded calls, those of the partitioning tool that change a table,
// without its path ("-M1 /dev/sdb"), and those of mdadm, whole.
inline std::vector<std::string> TableChanges(const std::vector<std::string> &calls,
                                             const std::string &disk = "")
{
    std::vector<std::string> changes;
    const std::string program = "/sbin/sfdisk ";
    for (const std::string &call : calls) {
        const bool ofDisk =
            disk.empty() || (call.size() >= disk.size() &&
                             call.compare(call.size() - disk.size(), disk.size(), disk) == 0);
        if (call.rfind(program, 0) == 0 && call.rfind(program + "-l ", 0) != 0 && ofDisk) {
            changes.push_back(call.substr(program.size()));
        }
    }
    return changes;
}

inline std::vector<std::string> MdadmCalls(const std::vector<std::string> &calls)
{
    std::vector<std::string> md;
    for (const std::string &call : calls) {
        if (call.rfind("/sbin/mdadm ", 0) == 0 && call.find(" -E ") == std::string::npos &&
            call.find(" --detail") == std::string::npos) {
            md.push_back(call);
        }
    }
    return md;
}

}  // namespace kest::test

#endif
