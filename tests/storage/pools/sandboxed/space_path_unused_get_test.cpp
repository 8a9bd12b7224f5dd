// Names for new volumes, arrays, groups and reuse ids that nothing uses yet.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "plat_bios_sim.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

using Names = std::vector<std::string>;

// The names of a kind, or {"rc=<n>"} when the call does not return 0.
Names Unused(int kind, int count)
{
    // The call gets the address of this pointer, so the list is read and freed through the
    // variable as it stands afterwards.
    PQLIBSZLIST list = QLIBCSzListAlloc(256);
    int rc = KESTSpacePathUnusedGet(kind, count, &list);
    Names names;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        names.emplace_back(QLIBCSzListItem(list, i));
    }
    QLIBCSzListFree(list);
    // Added after the names, so comparing with {"rc=-1"} also proves that a failed call returned
    // no names, and a plain list of names proves that it returned 0.
    if (rc != 0) {
        names.push_back("rc=" + std::to_string(rc));
    }
    return names;
}

// One space element for a raid1 array that carries a volume. The uuid is derived from the array's
// number, which ties the element to the fixture's array of that number.
std::string VolumeSpace(unsigned md, const std::string &volume)
{
    std::string dev = "/dev/md" + std::to_string(md);
    return "<space path=\"" + dev + "\" reference=\"" + volume + "\" ><device><raid path=\"" + dev +
           "\" uuid=\"" + StorageFixture::DefaultUuid(md) +
           "\" level=\"raid1\" version=\"1.2\"></raid>"
           "</device><reference><volume path=\"" +
           volume + "\" dev_path=\"" + dev + "\"></volume></reference></space>\n";
}

void WriteMap(const std::string &spaces)
{
    WriteFile(SPACE_MAP_FILE,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n");
}

// The file name is made of pid and number, so a second call with the same pair rewrites the record
// and moves that build to another path.
void Build(pid_t pid, int number, const std::string &path)
{
    WriteFile("/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(number),
              "pid=" + std::to_string(pid) + "\npath=" + path + "\nspace_type=16\nbuild_task=1\n");
}

TEST(SpacePathUnused, VolumesSkipThoseOfTheSpaceList)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    fixture.AddArray(InSyncArray(3, 1, {"sdb5"}));
    WriteMap(VolumeSpace(2, "/volume1") + VolumeSpace(3, "/volume3"));
    // The gap at 2 is filled first, then 3 is skipped and 4 follows.
    EXPECT_EQ(Unused(SPACE_UNUSED_VOLUME, 2), (Names{"/volume2", "/volume4"}));
}

// Without RAID, /volume1 is the first data device's; with expansion units
// the volumes on them start at /volume2.
TEST(SpacePathUnused, VolumesOfAModelWithoutRaidButWithUnits)
{
    StorageFixture fixture(false);
    EXPECT_EQ(Unused(SPACE_UNUSED_VOLUME, 1), (Names{"/volume1"}));
    // The first query ran before this simulated device existed. Creating it and answering
    // "ebox-support" with 1 is all that moves the first name from /volume1 to /volume2.
    ASSERT_EQ(kest::biossim::Create("/dev/kestbios"), 0);
    ASSERT_EQ(kest::biossim::SetAnswer("/dev/kestbios", "ebox-support", 1), 0);
    EXPECT_EQ(Unused(SPACE_UNUSED_VOLUME, 2), (Names{"/volume2", "/volume3"}));
}

TEST(SpacePathUnused, ArraysSkipRunningOnesAndOtherProcessesBuilds)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    // The parent serves as the other process, since its pid differs from ours and it is running.
    // Its claim on md3 and the running md2 leave md4.
    Build(getppid(), 1, "/dev/md3");
    EXPECT_EQ(Unused(SPACE_UNUSED_MD, 1), (Names{"/dev/md4"}));
    Build(getppid(), 1, "/dev/md5");  // the other build moves on; ours names md3
    Build(getpid(), 2, "/dev/md3");
    // A process's own build does not block a name, so md3 is offered again although our record
    // names it.
    EXPECT_EQ(Unused(SPACE_UNUSED_MD, 2), (Names{"/dev/md3", "/dev/md4"}));
}

TEST(SpacePathUnused, ArraysEndAtMd100)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    // Asking for more than there are is no error. With md2 taken, md3 to md100 make 98 names, and
    // the last entry being a device shows that the call returned 0.
    Names names = Unused(SPACE_UNUSED_MD, 200);
    ASSERT_EQ(names.size(), 98u);
    EXPECT_EQ(names.front(), "/dev/md3");
    EXPECT_EQ(names.back(), "/dev/md100");
}

TEST(SpacePathUnused, GroupsSkipNodesMapperNodesAndSpaces)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    fixture.AddGroup(
        {"vg1000", "u1000", kGiB, 0, 4194304, true, {"/dev/md2"}, {{"volume_1", "lv-u", kGiB}}});
    // An empty file is enough, because the name alone marks vg2 as taken.
    WriteFile("/dev/mapper/vg2-x", "");
    // A volume whose pool is /dev/vg3, though no such group runs.
    WriteMap(
        "<space path=\"/dev/vg3\" reference=\"@storage_pool\" ><device><lvm path=\"/dev/vg3\" "
        "uuid=\"vg3-uuid\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"1\" free_size=\"0\" "
        "pe_size=\"4194304\"><raids><raid path=\"/dev/md2\" uuid=\"" +
        StorageFixture::DefaultUuid(2) +
        "\" level=\"raid1\" version=\"1.2\"></raid></raids></lvm></device></space>\n");
    // Pool groups are numbered from 1000, where vg1000 is in use. Plain groups start at 1, and
    // lose 2 to the mapper node and 3 to the space map, hence 1, 4 and 5.
    EXPECT_EQ(Unused(SPACE_UNUSED_POOL_VG, 1), (Names{"/dev/vg1001"}));
    EXPECT_EQ(Unused(SPACE_UNUSED_VG, 3), (Names{"/dev/vg1", "/dev/vg4", "/dev/vg5"}));
}

TEST(SpacePathUnused, ReuseIdsSkipTheSpaceMetaRecords)
{
    StorageFixture fixture;
    SPACE_META *list = nullptr;
    for (const char *id : {"reuse_1", "reuse_3"}) {
        SPACE_META *meta = KESTSpaceMetaAlloc();
        // id[6] is the digit after "reuse_", so "reuse_3" gets the path /dev/md3.
        snprintf(meta->szSpacePath, sizeof meta->szSpacePath, "/dev/md%c", id[6]);
        snprintf(meta->szReuseSpaceId, sizeof meta->szReuseSpaceId, "%s", id);
        KESTSpaceMetaPush(&list, meta);
    }
    // The folder has to exist before the records are dumped into it.
    ASSERT_EQ(KESTSpaceTmpFolderCreate(), 0);
    // The result is kept and checked only after the list is freed, because a failed assertion
    // leaves the test at once.
    int dumped = KESTSpaceMetaDump2File(list);
    KESTSpaceMetaFree(list);
    ASSERT_EQ(dumped, 0);
    EXPECT_EQ(Unused(SPACE_UNUSED_REUSE, 2), (Names{"reuse_2", "reuse_4"}));
    // The reuse records do not affect this kind, whose numbering starts at 1.
    EXPECT_EQ(Unused(SPACE_UNUSED_SSD, 2), (Names{"ssd_1", "ssd_2"}));
}

TEST(SpacePathUnused, BadKindsAndCounts)
{
    StorageFixture fixture;
    for (int kind : {0, 7}) {
        EXPECT_EQ(Unused(kind, 1), (Names{"rc=-1"})) << kind;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_path_unused_get.cpp:%d Bad parameters: type=7"));
    // Counts of 0 and below are valid for each kind and give an empty list with a return of 0,
    // unlike a kind out of range. The loop relies on the kinds being consecutive values.
    for (int kind = SPACE_UNUSED_VOLUME; kind <= SPACE_UNUSED_SSD; ++kind) {
        for (int count : {0, -1}) {
            EXPECT_EQ(Unused(kind, count), Names{}) << kind << " " << count;
        }
    }
    EXPECT_EQ(KESTSpacePathUnusedGet(SPACE_UNUSED_VOLUME, 1, nullptr), -1);
}

TEST(SpacePathUnused, AnUnreadableSourceGivesNoNames)
{
    StorageFixture fixture;
    // The map breaks off inside a tag, so it cannot be parsed. The call still returns 0, and an
    // empty result therefore does not mean that all names are taken; only the log tells of the
    // failure.
    WriteFile(SPACE_MAP_FILE, "<spaces><space");
    EXPECT_EQ(Unused(SPACE_UNUSED_VOLUME, 1), Names{});
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_path_unused_get.cpp:%d Failed to enum volume info"));
}

}  // namespace
