// Whether offered disks qualify for a task: their number and size, whether
// a space uses them, and the smallest disk a space can take.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_space_check.h"
#include "kest_space_list.h"
#include "storage/raid_builders.h"
#include "storage/space_disk_fixture.h"
#include "support/harness/container_view.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

struct SpaceFree {
    void operator()(SPACE_INFO *space) const { KESTSpaceInfoFree(space); }
};
using Space = std::unique_ptr<SPACE_INFO, SpaceFree>;

TEST(SpaceDiskCheckLimit, CountsTheDisksThatReachTheMemberSize)
{
    StorageFixture fixture;
    fixture.AddDisk("sda", 2 * kTB);
    fixture.AddDisk("sdb", 2 * kTB);
    fixture.AddDisk("sdc", kTB);
    List disks{"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdx"};  // sdx is not there
    struct Case {
        SPACE_DISK_LIMIT limit;
        int rc;
    } cases[] = {
        {{SPACE_DISK_ANY_COUNT, 1, 2 * kTB}, 0},
        {{SPACE_DISK_ANY_COUNT, 3, 2 * kTB}, -1},
        {{SPACE_DISK_ANY_COUNT, 3, 0}, 0},  // any size: the three readable ones
        {{1, 0, 2 * kTB}, -1},              // two are too many
        {{SPACE_DISK_NO_LIMIT, SPACE_DISK_NO_LIMIT, 0}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTSpaceDiskCheckLimit(disks.p, &c.limit), c.rc)
            << c.limit.minDisks << " " << c.limit.maxDisks << " " << c.limit.memberSize;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "space_disk_check_limit.cpp:%d Disks is not enough for building : "
                           "diskCount=2, minimal: 3"));
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "space_disk_check_limit.cpp:%d Disks count is too much for building : "
                           "diskCount=2, maximal: 1"));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_disk_check_limit.cpp:%d Failed to get disk information '/dev/sdx'"));
    SPACE_DISK_LIMIT none = {1, 0, 0};
    EXPECT_EQ(KESTSpaceDiskCheckLimit(nullptr, &none), 0);
    EXPECT_EQ(KESTSpaceDiskCheckLimit(disks.p, nullptr), -1);
}

// A hybrid space on md2 over sda5 and sdb5, whose partition 5 on sda ends
// past the end of sdb.
class HybridSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiskModel();
        HybridDisk(fixture_, "sda", 2 * kTB, 1500ull * 1000 * 1000 * 1000 / 512);
        HybridDisk(fixture_, "sdb", kTB, 100 * kSectorsPerGiB);
        fixture_.AddDisk("sdc", kTB);                // exactly sdb's sectors
        fixture_.AddDisk("sdd", kTB + 1024 * 1024);  // a little more, still short
        fixture_.AddDisk("sde", 2 * kTB);
        space_.reset(KESTSpaceInfoAlloc());
        space_->deviceType = SPACE_DEVICE_TYPE_HYBRID;
        space_->spaceType = SPACE_TYPE_VOLUME;
        RAID_INFO *md2 = Array("/dev/md2", RAID_LEVEL_RAID1, {{"/dev/sda5", 1}, {"/dev/sdb5", 1}});
        md2->status = RAID_STATUS_NORMAL;
        KESTRaidListPush(&space_->pRaidList, md2);
    }

    StorageFixture fixture_;
    Space space_;
};

TEST_F(HybridSpace, TheMinimalSizeIsTheEndOfTheHighestPartition)
{
    const int v7 = 7;
    SPACE_MINIMAL_DISK_SIZE_SPEC wanted = {space_.get(), nullptr, &v7};
    uint64_t size = 1;
    ASSERT_EQ(KESTSpaceMinimalDiskSizeGet(&wanted, &size), 0);
    EXPECT_EQ(size, (kPart5Start + 1500ull * 1000 * 1000 * 1000 / 512) * 512);
}

TEST_F(HybridSpace, ExpandingAcceptsADiskOfAMembersSize)
{
    struct Case {
        int task;
        const char *disk;
        int answer;
    } cases[] = {
        {SPACE_TASK_EXPAND, "/dev/sdc", 0},  // as large as sdb: no size compared
        {SPACE_TASK_EXPAND, "/dev/sdd", 1},
        {SPACE_TASK_EXPAND, "/dev/sde", 0},
        {SPACE_TASK_REPAIR, "/dev/sdc", 1},  // only an expansion looks at the members
    };
    for (const Case &c : cases) {
        List disks{c.disk};
        EXPECT_EQ(KESTSpaceDiskIsSizeEnoughForAction(c.task, space_.get(), disks.p), c.answer)
            << c.task << " " << c.disk;
    }
    List missing{"/dev/sdx"};
    EXPECT_EQ(KESTSpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, space_.get(), missing.p), -1);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "space_disk_is_size_enough_for_action.cpp:%d Failed to get disk size: [/dev/sdx]"));
    EXPECT_EQ(KESTSpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, nullptr, missing.p), -1);
}

// A degraded hybrid space counts only the arrays of the disk that left it:
// md3 on partition 6 of sda is not the failed sdb's.
TEST(SpaceMinimalDiskSize, ADegradedHybridSpaceByTheDiskThatLeft)
{
    StorageFixture fixture;
    DiskModel();
    const uint64_t part = 100 * kSectorsPerGiB;
    const uint64_t part6Start = kPart5Start + part + 16096;
    SystemDisk(fixture, "sda", 2 * kTB);
    std::vector<MsdosPartition> partitions = SystemPartitions();
    partitions.push_back({3, kExtendedStart, 2 * kTB / 512 - kExtendedStart - 4096, 0x0f});
    partitions.push_back({5, kPart5Start, part, 0xfd});
    partitions.push_back({6, part6Start, part, 0xfd});
    WriteMsdosTable("/dev/sda", {true, partitions});
    fixture.AddDisk("sdb", 2 * kTB);
    auto space = [](int flags, int md2Status, int sdb5Status) {
        Space made(KESTSpaceInfoAlloc());
        made->deviceType = SPACE_DEVICE_TYPE_HYBRID;
        made->spaceType = SPACE_TYPE_VOLUME;
        made->status.flags = flags;
        RAID_INFO *md2 =
            Array("/dev/md2", RAID_LEVEL_RAID1, {{"/dev/sda5", 1}, {"/dev/sdb5", sdb5Status}});
        md2->status = md2Status;
        RAID_INFO *md3 = Array("/dev/md3", RAID_LEVEL_RAID1, {{"/dev/sda6", 1}});
        md3->status = RAID_STATUS_NORMAL;
        KESTRaidListPush(&made->pRaidList, md2);
        KESTRaidListPush(&made->pRaidList, md3);
        return made;
    };
    const int v7 = 7;
    struct Case {
        const char *what;
        Space space;
        uint64_t size;
    } cases[] = {
        {"in good health: the highest partition", space(0, RAID_STATUS_NORMAL, 1),
         (part6Start + part) * 512},
        {"degraded by sdb", space(SPACE_FLAG_DEGRADED, RAID_STATUS_DEGRADED, RAID_DISK_FAILED),
         (kPart5Start + part) * 512},
    };
    for (const Case &c : cases) {
        SPACE_MINIMAL_DISK_SIZE_SPEC wanted = {c.space.get(), nullptr, &v7};
        uint64_t size = 1;
        EXPECT_EQ(KESTSpaceMinimalDiskSizeGet(&wanted, &size), 0) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
    }
}

TEST(SpaceDiskIsInUse, DisksOfVolumesLunsAndPools)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    WriteFile(
        SPACE_MAP_FILE,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
        "<space path=\"/dev/md2\" reference=\"/volume1\" ><device><raid path=\"/dev/md2\" uuid=\"" +
            StorageFixture::DefaultUuid(2) +
            "\" level=\"raid1\" version=\"1.2\"></raid></device><reference>"
            "<volume path=\"/volume1\" dev_path=\"/dev/md2\"></volume></reference></space>\n</spaces>\n");
    struct Case {
        std::vector<std::string> disks;
        int answer;
    } cases[] = {
        {{"/dev/sdc", "/dev/sdb"}, 1},
        {{"/dev/sdc", "/dev/sdd"}, 0},
        {{}, 0},
    };
    for (const Case &c : cases) {
        List disks(c.disks);
        EXPECT_EQ(KESTSpaceDiskIsInUse(disks.p), c.answer) << c.disks.size();
    }
    EXPECT_EQ(KESTSpaceDiskIsInUse(nullptr), 0);
    WriteFile(SPACE_MAP_FILE, "<spaces><space");
    List disks{"/dev/sda"};
    EXPECT_EQ(KESTSpaceDiskIsInUse(disks.p), -1);
}

}  // namespace
