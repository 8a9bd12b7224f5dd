// The map rebuilt from the disks: arrays with their superblocks, the volume
// groups, the pools' metadata, old expansion-unit arrays and the data device
// of a model without RAID; then read back as the space list.

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "program_run.h"
#include "support/appliance/appliance.h"
#include "storage/sandboxed/space_builders.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// Sets up arrays, volume groups and raw disk blocks through a StorageFixture, runs
// KESTSpaceMapFileDump over them, and checks the result both as XML and as the space list read
// back from the map. The fixture has to come first in a test, since everything else is added on
// top of it. The dump returns the number of spaces it put in the map; the list read back can be
// longer, because a pool's volumes and LUNs get lines of their own. The helper here turns the meta
// records into plain strings, so that a whole result compares in one step.
Lines Meta()
{
    SPACE_META *list = nullptr;
    EXPECT_GE(KESTSpaceMetaEnum(nullptr, &list), 0);
    Lines lines;
    for (const SPACE_META *meta = list; meta != nullptr; meta = meta->pNext) {
        lines.push_back(std::string(meta->szSpacePath) + " desc=" + meta->szDescription +
                        " reuse=" + meta->szReuseSpaceId);
    }
    // The strings are copies, so the records can go before the lines are returned.
    KESTSpaceMetaFree(list);
    return lines;
}

TEST(SpaceMapDump, APoolOnTwoArraysWithItsMetadata)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(0, 1, {"sda1", "sdb1"}));
    fixture.AddArray(InSyncArray(1, 1, {"sda2", "sdb2"}));
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    fixture.AddArray(InSyncArray(3, 1, {"sdb5"}));
    fixture.AddGroup({"vg2",
                      "vg2-uuid",
                      8 * kGiB,
                      kGiB,
                      4194304,
                      true,
                      {"/dev/md2", "/dev/md3"},
                      {{KEST_POOL_META_LV_NAME, "ra-uuid", 1024 * 1024},
                       {"volume_1", "v1-uuid", 3 * kGiB},
                       {"iscsi_2", "l2-uuid", kGiB},
                       {"swap_9", "x-uuid", kGiB}}});
    // The two texts end up in different places: volume_1's comes back as a description in Meta(),
    // while iscsi_2's becomes the LUN's name in Spaces() and gives no meta record.
    WritePoolMeta("/dev/vg2/" KEST_POOL_META_LV_NAME,
                  {{"volume_1", "my volume"}, {"iscsi_2", "iSCSI_lun2"}});
    WriteBlock({"/dev/sda", "/dev/sdb"},
               SpaceBlock(SPACE_TYPE_POOL, "", "/dev/vg2", "vg2-uuid").get());

    // One space for the group, counted once, with both arrays; md0 and md1
    // are the system's.
    EXPECT_EQ(KESTSpaceMapFileDump(), 1);
    EXPECT_TRUE(XmlAccepted());
    // One space was counted, yet three lines come back: the volume, the LUN and the pool itself.
    // The metadata volume and swap_9 get no line.
    EXPECT_EQ(Spaces(),
              (Lines{"1 /dev/vg2/volume_1 [/volume1] raids=/dev/md3,/dev/md2 vg=/dev/vg2",
                     "2 /dev/vg2/iscsi_2 [iSCSI_lun2] raids=/dev/md3,/dev/md2 vg=/dev/vg2",
                     "4 /dev/vg2 [/dev/vg2] raids=/dev/md3,/dev/md2 vg=/dev/vg2"}));
    // The block's description is "described " followed by the path it was built with. That path is
    // empty here, hence the two blanks, and the 4 in reuse_4 is the pool's type as in the list
    // above.
    EXPECT_EQ(Meta(), (Lines{"/dev/vg2/volume_1 desc=my volume reuse=",
                             "/dev/vg2 desc=described  reuse=reuse_4"}));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_pool_lv_name_parse.cpp:%d Unknown lv name 'swap_9'"));
}

TEST(SpaceMapDump, OldExpansionUnitArraysByTheirGroup)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(101, 1, {"sdc5"}));
    fixture.AddArray(InSyncArray(102, 1, {"sdd5"}));
    fixture.AddGroup({"vg3",
                      "vg3-uuid",
                      2 * kGiB,
                      0,
                      4194304,
                      true,
                      {"/dev/md101"},
                      {{"lv", "lv-uuid", 2 * kGiB}}});

    EXPECT_EQ(KESTSpaceMapFileDump(), 2);
    EXPECT_TRUE(XmlAccepted());
    // md101 takes its name from its group, vg3 giving /volume3. md102 belongs to no group and goes
    // by its own number, 102 giving /volumeX2.
    EXPECT_EQ(Spaces(), (Lines{"1 /dev/vg3/lv [/volume3] raids=/dev/md101 vg=/dev/vg3",
                               "1 /dev/md102 [/volumeX2] raids=/dev/md102"}));
}

TEST(SpaceMapDump, ArraysWithoutABlockAreLeftOut)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    fixture.AddArray(InSyncArray(4, 1, {"sdc5"}));
    // Only sdc gets a block, so md4 on sdc5 is kept and md2 on sda5 is dropped; the dump still
    // succeeds and counts 1.
    WriteBlock({"/dev/sdc"}, SpaceBlock(SPACE_TYPE_VOLUME, "/volume2").get());

    EXPECT_EQ(KESTSpaceMapFileDump(), 1);
    EXPECT_EQ(Spaces(), (Lines{"1 /dev/md4 [/volume2] raids=/dev/md4"}));
    EXPECT_EQ(Meta(), (Lines{"/dev/md4 desc=described /volume2 reuse=reuse_1"}));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_map_file_dump.cpp:%d Failed to get kest block: /dev/md2"));
}

TEST(SpaceMapDump, TheDataDeviceOfAModelWithoutRaid)
{
    StorageFixture fixture(false);
    fixture.AddPartition("sda3");
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kSearchPath;
    // The filesystem is what makes sda3 count as the data device: the next test has the same
    // partition without one and gets an empty map.
    ASSERT_TRUE(kest::core::Run({"mkfs.ext4", "-q", "-F", "/dev/sda3"}, options).Succeeded());
    EXPECT_EQ(KESTSpaceMapFileDump(), 1);
    EXPECT_TRUE(XmlAccepted());
    EXPECT_EQ(Spaces(), (Lines{"1 /dev/sda3 [/volume1] raids="}));
}

TEST(SpaceMapDump, NoDataDeviceNoArraysAnEmptyMap)
{
    StorageFixture fixture(false);
    fixture.AddPartition("sda3");
    // Finding nothing is not a failure: the dump returns 0 and still leaves a well-formed map
    // behind.
    EXPECT_EQ(KESTSpaceMapFileDump(), 0);
    EXPECT_TRUE(XmlAccepted());
    EXPECT_EQ(Spaces(), Lines{});
}

// A pool whose group does not run stays as the current map has it.
TEST(SpaceMapDump, APoolWhoseGroupIsGoneIsCarriedForward)
{
    // md2 runs but no group is added, so what the dump knows of vg5's arrays has to come from the
    // map written below.
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    WriteBlock({"/dev/sda"}, SpaceBlock(SPACE_TYPE_POOL, "", "/dev/vg5", "vg5-uuid").get());
    WriteFile(
        SPACE_MAP_FILE,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
        "<space path=\"/dev/vg5\" reference=\"@storage_pool\" ><device>"
        "<lvm path=\"/dev/vg5\" uuid=\"vg5-uuid\" designed_pv_counts=\"1\" "
        "status=\"normal\" total_size=\"8589934592\" free_size=\"0\" pe_size=\"4194304\"><raids>"
        "<raid path=\"/dev/md2\" uuid=\"" +
            StorageFixture::DefaultUuid(2) +
            "\" level=\"raid1\" version=\"1.2\"></raid></raids></lvm></device></space>\n</spaces>\n");

    EXPECT_EQ(KESTSpaceMapFileDump(), 1);
    EXPECT_TRUE(XmlAccepted());
    EXPECT_EQ(Spaces(), (Lines{"4 /dev/vg5 [/dev/vg5] raids=/dev/md2 vg=/dev/vg5"}));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_map_file_dump.cpp:%d failed to enum pool meta of '/dev/vg5'"));
    SPACE_META *found = nullptr;
    // The pool's own metadata could not be read, but the block on sda still gives the record, with
    // type 4 making reuse_4.
    ASSERT_EQ(KESTSpaceMetaGet("/dev/vg5", &found), 0);
    EXPECT_STREQ(found->szReuseSpaceId, "reuse_4");
    KESTSpaceMetaFree(found);
    // Clears the freed pointer, so that the null check after the failed lookup shows that the
    // lookup left it alone.
    found = nullptr;
    EXPECT_EQ(KESTSpaceMetaGet("/dev/vg6", &found), -1);
    EXPECT_EQ(found, nullptr);
}

}  // namespace
