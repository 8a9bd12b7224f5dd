// Whether a disk's data partition, or the whole disk, is an md member, and
// the layout of the system disks it decides on RAID models.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_partition.h"
#include "kest_partition_create.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "support/formats/md_superblock.h"
#include "support/stand-ins/standin_calls.h"
#include "support/formats/msdos_table.h"
#include "support/stand-ins/standin_sfdisk.h"
#include "support/storage/storage_fixture.h"
#include "support/devices/sys_tree.h"
#include "support/harness/syslog_capture.h"

using kest::test::MsdosPartition;
using kest::test::StorageFixture;

namespace {

constexpr uint64_t kDiskSectors = 16 * kest::test::kGiB / 512;

// Partitions 1 and 2 of a layout on a RAID model, and a data partition 3 from
// `dataStart` to the end of a 16 GiB disk.
std::vector<MsdosPartition> Layout(int version)
{
    uint64_t dataStart = version == 6 ? 9430155 : 9437184;
    std::vector<MsdosPartition> partitions =
        version == 6
            ? std::vector<MsdosPartition>{{1, 63, 4980087, 0xfd}, {2, 4980150, 4192965, 0xfd}}
            : std::vector<MsdosPartition>{{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}};
    partitions.push_back({3, dataStart, kDiskSectors - dataStart, 0xfd});
    return partitions;
}

void WriteLayout(const std::string &disk, int version)
{
    kest::test::WriteMsdosTable("/dev/" + disk, {true, Layout(version)});
}

// The whole disk as the only member of array N.
void WholeDiskMember(StorageFixture &fixture, const std::string &disk, unsigned md)
{
    fixture.AddDisk(disk);
    kest::test::MdSuperblock sb;
    sb.uuid = StorageFixture::DefaultUuid(md);
    sb.name = "KestAppliance:" + std::to_string(md);
    sb.level = 1;
    sb.raidDisks = 1;
    sb.roles = {0};
    kest::test::WriteMdSuperblock("/dev/" + disk, 0, kDiskSectors * 512, sb);
}

TEST(RaidDiskIsUsedByRaid, PartitionThreeThenFiveThenAWholeDiskOfNoLayout)
{
    StorageFixture fixture;
    kest::test::InstallSfdiskStandIn();
    fixture.AddArray(kest::test::InSyncArray(2, 1, {"sda3"}));
    fixture.AddArray(kest::test::InSyncArray(3, 1, {"sda5", "sdb5"}));
    WholeDiskMember(fixture, "sdc", 101);
    WholeDiskMember(fixture, "sdd", 100);
    WholeDiskMember(fixture, "sde", 101);
    WriteLayout("sde", 7);
    fixture.AddPartition("sdf3");
    fixture.AddPartition("sdf5");
    WriteLayout("sdf", 7);
    fixture.AddDisk("sdg");

    struct Case {
        const char *disk;
        int used;
        int md;
    } cases[] = {
        {"/dev/sda", 1, 2},  // partition 3 before partition 5
        {"sda", 1, 2},       {"/dev/sdb", 1, 3},  {"/dev/sdc", 1, 101},
        {"sdc", 1, 101},     {"/dev/sdd", 0, -7},  // md100 is no array of whole disks
        {"/dev/sde", 0, -7},  // a disk of a known layout is not looked at whole
        {"/dev/sdf", 0, -7}, {"/dev/sdg", 0, -7}, {"/dev/sdz", 0, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        int md = -7;
        EXPECT_EQ(KESTRaidDiskIsUsedByRaid(c.disk, &md), c.used);
        EXPECT_EQ(md, c.md);
    }
    EXPECT_EQ(KESTRaidDiskIsUsedByRaid("/dev/sdb", nullptr), 1);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTRaidDiskIsUsedByRaid(nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "raid_disk_is_used_by_raid.cpp:%d Bad parameters"));
}

TEST(RaidDiskIsUsedByRaid, ReadsNoFurtherThanTheFirstHit)
{
    StorageFixture fixture;
    kest::test::InstallSfdiskStandIn();
    fixture.AddArray(kest::test::InSyncArray(2, 1, {"sda3"}));
    fixture.AddArray(kest::test::InSyncArray(3, 1, {"sda5", "sdb5"}));
    WholeDiskMember(fixture, "sdc", 101);
    WholeDiskMember(fixture, "sde", 101);
    WriteLayout("sde", 7);
    const struct {
        const char *disk;
        std::vector<std::string> examined;
    } cases[] = {
        // Its partition 5 is an array member too, but partition 3 answers.
        {"/dev/sda", {"/dev/sda3"}},
        {"/dev/sdb", {"/dev/sdb3", "/dev/sdb5"}},
        {"/dev/sdc", {"/dev/sdc3", "/dev/sdc5", "/dev/sdc"}},
        // A disk of a known layout is never read whole.
        {"/dev/sde", {"/dev/sde3", "/dev/sde5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        std::vector<std::string> calls =
            kest::test::StandInCallsDuring([&] { KESTRaidDiskIsUsedByRaid(c.disk, nullptr); });
        std::vector<std::string> examined;
        for (const std::string &call : calls) {
            if (call.rfind("/sbin/mdadm -E ", 0) == 0) {
                examined.push_back(call.substr(15));
            }
        }
        EXPECT_EQ(examined, c.examined);
    }
}

TEST(PartitionSysVersion, OnRaidModelsAnInternalDiskCountsInADataArray)
{
    struct Disk {
        const char *name;
        int version;  // its layout; 0: no table
        int md;       // the array of its partition 3; 0: none
    };
    struct Case {
        const char *name;
        std::vector<Disk> disks;
        int version;
    } cases[] = {
        {"a disk of layout 6 in md2", {{"sda", 6, 2}}, 6},
        {"in md99", {{"sdb", 6, 99}}, 6},
        {"in md100", {{"sda", 6, 100}}, 7},
        {"in no array", {{"sda", 6, 0}}, 7},
        {"the walk goes on past one that does not count", {{"sda", 6, 100}, {"sdb", 6, 2}}, 6},
        {"a USB disk", {{"sdq", 6, 2}}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kest::test::SysRemove("/sys/block");
        StorageFixture fixture;
        kest::test::InstallSfdiskStandIn();
        for (const Disk &disk : c.disks) {
            std::string partition = std::string(disk.name) + "3";
            fixture.AddPartition(partition, Layout(disk.version)[2].start);
            if (disk.md != 0) {
                fixture.AddArray(kest::test::InSyncArray(disk.md, 1, {partition}));
            }
            WriteLayout(disk.name, disk.version);
        }
        int version = 0;
        ASSERT_EQ(KESTPartitionSysVersionGet(&version), 0);
        EXPECT_EQ(version, c.version);
    }
}

}  // namespace
