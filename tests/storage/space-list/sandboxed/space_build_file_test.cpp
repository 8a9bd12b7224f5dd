// Building-space files, the size of a space's device and where a set of
// disks lies.

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::WriteFile;

namespace {

// Reads the build files in its constructor and frees the list in its destructor, so a failed
// ASSERT that leaves a test early still releases it. Files have to be written before the object is
// declared. rc starts at -2, a value no test expects from the call.
struct Builds {
    int rc = -2;
    SPACE_BUILD_INFO *list = nullptr;
    Builds() { rc = KESTSpaceBuildFileGet(&list); }
    ~Builds() { KESTSpaceBuildFileObjectFree(list); }
};

// Copies the items into strings, so one EXPECT_EQ compares count, order and text at once.
std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.push_back(QLIBCSzListItem(list, i));
    }
    return items;
}

// A process that lives until the test ends, and one that has ended and been
// reaped.
struct Helpers {
    pid_t live = -1;
    pid_t reaped = -1;
    Helpers()
    {
        live = fork();
        // The child sits in pause() until the destructor kills it. _exit() keeps it from returning
        // into the test body or running the exit handlers inherited from the parent.
        if (live == 0) {
            pause();
            _exit(0);
        }
        reaped = fork();
        if (reaped == 0) {
            _exit(0);
        }
        // A finished child stays a zombie, and its pid still exists, until it is waited for. Only
        // after this call does the pid stand for a dead process.
        waitpid(reaped, nullptr, 0);
    }
    ~Helpers()
    {
        kill(live, SIGKILL);
        // Collects the killed child, so no zombie outlives the test.
        waitpid(live, nullptr, 0);
    }
};

std::string BuildFile(pid_t pid, int number)
{
    // The name carries the pid and then the number: pid 123 and number 4 give
    // /tmp/space/space_building_123_4.
    return "/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(number);
}

// The building files in the order the folder lists them.
std::vector<std::string> FolderOrder()
{
    // readdir() promises no sorted order, so a test that depends on the order has to take it from
    // the folder itself.
    std::vector<std::string> names;
    DIR *dir = opendir("/tmp/space");
    while (struct dirent *entry = readdir(dir)) {
        // rfind() with position 0 is a prefix test; it drops ".", ".." and space_mapping.xml.
        if (std::string(entry->d_name).rfind("space_building_", 0) == 0) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    return names;
}

class SpaceBuildFile : public ::testing::Test {
protected:
    // A build file left by an earlier test would be read as one more build, so each test starts
    // without the folder.
    void SetUp() override { std::filesystem::remove_all("/tmp/space"); }
};

TEST_F(SpaceBuildFile, LiveBuildsAreListedAndDeadOnesDeleted)
{
    Helpers helpers;
    const pid_t self = getpid();
    WriteFile(BuildFile(self, 1), "pid=" + std::to_string(self) + "\npath=/volume1\n");
    WriteFile(BuildFile(helpers.live, 2),
              "pid=" + std::to_string(helpers.live) + "\npath=/volume2\n");
    WriteFile(BuildFile(self, 3), "pid=" + std::to_string(self) + "\npath=/volume3\n");
    // The name holds the reaped pid while the key says 1, a pid that exists. The file is still
    // expected to go, so the pid in the name decides and not the one in the text.
    WriteFile(BuildFile(helpers.reaped, 4), "pid=1\npath=/volume4\n");
    // "x" is no pid: such a file is neither listed nor deleted.
    WriteFile("/tmp/space/space_building_x_1", "path=/volume5\n");
    WriteFile("/tmp/space/space_mapping.xml", "<spaces/>");
    // Taken before Builds is constructed, because that read deletes a file from the folder.
    std::vector<std::string> order = FolderOrder();

    Builds builds;
    ASSERT_EQ(builds.rc, 0);
    // The first file found heads the list; each later one follows the head.
    std::vector<std::string> listed;
    for (const SPACE_BUILD_INFO *b = builds.list; b != nullptr; b = b->pNext) {
        // substr(11) cuts "/tmp/space/", which is 11 characters long. Rebuilding the name from pid
        // and fileNum checks both fields together.
        listed.push_back(BuildFile(b->pid, b->fileNum).substr(11));
    }
    std::vector<std::string> live;
    for (const std::string &name : order) {
        if (name != BuildFile(helpers.reaped, 4).substr(11) && name != "space_building_x_1") {
            live.push_back(name);
        }
    }
    // The next line indexes up to live[2], so a wrong count has to stop the test here.
    ASSERT_EQ(live.size(), 3u);
    // With files A, B, C found in that order, B goes behind A, then C goes behind A and ahead of
    // B, which gives A, C, B.
    EXPECT_EQ(listed, (std::vector<std::string>{live[0], live[2], live[1]}));
    EXPECT_FALSE(Exists(BuildFile(helpers.reaped, 4)));
    EXPECT_TRUE(Exists("/tmp/space/space_building_x_1"));
    EXPECT_TRUE(Exists(BuildFile(helpers.live, 2)));
}

TEST_F(SpaceBuildFile, EveryKeyFillsItsField)
{
    // 9 + 300 = 309 characters, meant to be longer than the path field can hold.
    const std::string longPath = "/volume1/" + std::string(300, 'p');
    WriteFile(BuildFile(getpid(), 7), "pid=" + std::to_string(getpid()) +
                                          "\n"
                                          "path=" +
                                          longPath +
                                          "\n"
                                          "space_type=1\n"
                                          "device_type=6\n"
                                          "step=3\n"
                                          "build_task=15\n"
                                          "is_add_spare=1\n"
                                          "pool_path=/dev/vg2\n"
                                          "building_devices=/dev/md2,/dev/md3\n"
                                          "disks=a,,b\n"
                                          "raid_level=4\n"
                                          "reuse_space_id=r-9\n"
                                          "target_space_path=/volume8\n"
                                          "unknown=1\n"
                                          "step=9\n");
    Builds builds;
    ASSERT_EQ(builds.rc, 0);
    ASSERT_NE(builds.list, nullptr);
    const SPACE_BUILD_INFO &b = *builds.list;
    EXPECT_EQ(b.pid, getpid());
    EXPECT_EQ(b.fileNum, 7);
    // A path that is too long is cut to leave room for the terminator; it does not fail the read.
    EXPECT_EQ(std::string(b.szSpacePath), longPath.substr(0, SPACE_PATH_SIZE - 1));
    EXPECT_EQ(b.spaceType, 1);
    EXPECT_EQ(b.deviceType, 6);
    EXPECT_EQ(b.step, 3);  // the first line of a key
    EXPECT_EQ(b.buildTask, 15);
    EXPECT_EQ(b.addSpare, 1);
    EXPECT_STREQ(b.szPoolPath, "/dev/vg2");
    EXPECT_EQ(Items(b.pBuildingDevices), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    // The empty item between the two commas of "a,,b" is dropped.
    EXPECT_EQ(Items(b.pDisks), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.raidLevel, 4);
    EXPECT_STREQ(b.szReuseSpaceId, "r-9");
    EXPECT_STREQ(b.szTargetSpacePath, "/volume8");
    EXPECT_EQ(b.pNext, nullptr);
}

TEST_F(SpaceBuildFile, ALiveFileWithoutKeysFailsTheWholeRead)
{
    WriteFile(BuildFile(getpid(), 1), "pid=" + std::to_string(getpid()) + "\n");
    // One live file without a key=value line is enough: the call returns -1 and hands out no list,
    // even though the other file is good. The folder may list either of them first, so the result
    // must not depend on which is read first.
    WriteFile(BuildFile(getpid(), 2), "# nothing but a comment\n");
    SPACE_BUILD_INFO *list = nullptr;
    EXPECT_EQ(KESTSpaceBuildFileGet(&list), -1);
    EXPECT_EQ(list, nullptr);
    bool logged = false;
    for (const std::string &text : kest::test::SyslogTexts(LOG_DEBUG)) {
        // The search stops at "errno=", so the test does not depend on the error number.
        logged = logged || text.find(" Failed to alloc open " + BuildFile(getpid(), 2) +
                                     ", errno=") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(SpaceBuildFile, NoFolderNoBuildsAndBadArguments)
{
    // SetUp has removed the folder. That counts as no builds, with result 0, and not as an error.
    Builds none;
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(none.list, nullptr);

    EXPECT_EQ(KESTSpaceBuildFileGet(nullptr), -1);
    SPACE_BUILD_INFO *held = KESTSpaceBuildFileObjectAlloc();
    SPACE_BUILD_INFO *list = held;
    // The pointer passed in must be null. A list already held is refused and left alone, so the
    // caller still owns it.
    EXPECT_EQ(KESTSpaceBuildFileGet(&list), -1);
    EXPECT_EQ(list, held);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_DEBUG, "space_build_file_get.cpp:%d Parameter error"));
    // Pushing a null node succeeds and changes nothing, while a null list address is an error.
    // held is not taken over by the failed push, so the free below releases it once.
    EXPECT_EQ(KESTSpaceBuildFileObjectPush(&list, nullptr), 0);
    EXPECT_EQ(list, held);
    EXPECT_EQ(KESTSpaceBuildFileObjectPush(nullptr, held), -1);
    KESTSpaceBuildFileObjectFree(list);
}

TEST(SpaceDeviceSize, BlockDevicesFilesAndFailures)
{
    kest::test::StorageFixture fixture;
    fixture.AddDisk("sda", 3 * kest::test::kGiB);
    // A regular file stands in for the mapped device; its size is its length, 4096.
    WriteFile("/dev/mapper/vg1-volume_1", std::string(4096, 'x'));
    uint64_t size = 7;
    EXPECT_EQ(KESTSpaceDeviceSizeGet("/dev/sda", &size), 0);
    EXPECT_EQ(size, 3 * kest::test::kGiB);
    EXPECT_EQ(KESTSpaceDeviceSizeGet("/dev/mapper/vg1-volume_1", &size), 0);
    EXPECT_EQ(size, 4096u);

    // Set back to a marker value, so the check further down shows that neither failure wrote to
    // it.
    size = 7;
    EXPECT_EQ(KESTSpaceDeviceSizeGet("/dev/md9", &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    // /dev/null can be opened but does not answer the size request, so this fails one step later
    // than /dev/md9, which fails at the open.
    EXPECT_EQ(KESTSpaceDeviceSizeGet("/dev/null", &size), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_device_size_get.cpp:%d Failed to get size of device : /dev/null , errno = "
        "Inappropriate ioctl for device"));
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(KESTSpaceDeviceSizeGet(nullptr, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTSpaceDeviceSizeGet("/dev/sda", nullptr), -1);
}

// Internal bays a to h, eSATA ports i and j, each with a unit behind it.
void MakeUnits()
{
    // Bit n of a mask is the n-th disk letter: 0xff is bits 0 to 7, sda to sdh, and 0x300 is bits
    // 8 and 9, sdi and sdj.
    kest::test::WriteSettings(
        "/etc.defaults/kestinfo.conf",
        {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0x300"}, {"internalportcfg", "0xff"}});
    WriteFile("/sys/class/scsi_host/host2/kest_pm_info", "kest_device_list=/dev/sdia,/dev/sdib\n");
    WriteFile("/sys/class/scsi_host/host3/kest_pm_info", "kest_device_list=/dev/sdja\n");
}

PQLIBSZLIST DiskList(const std::vector<const char *> &disks)
{
    // The caller owns the returned list and frees it with QLIBCSzListFree.
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    for (const char *disk : disks) {
        QLIBCSzListPush(&list, disk);
    }
    return list;
}

TEST(SpaceDiskContainer, InternalUnitsAndBoth)
{
    MakeUnits();
    const struct {
        const char *what;
        std::vector<const char *> disks;
        int rc;
        // The counts are disks, not units: two disks of one unit and one disk in each of two units
        // both give 2, and the type tells them apart. In the failing rows the counts are 0 but the
        // type keeps its -9.
        SPACE_DISK_CONTAINER container;
        int crossEBox;
    } cases[] = {
        {"internal disks", {"/dev/sda3", "sdb3"}, 0, {SPACE_CONTAINER_INTERNAL, 2, 0}, 0},
        {"internal and a unit", {"/dev/sda3", "/dev/sdia3"}, 0, {SPACE_CONTAINER_CROSS, 1, 1}, 1},
        {"two units", {"/dev/sdia3", "/dev/sdja3"}, 0, {SPACE_CONTAINER_CROSS, 0, 2}, 1},
        {"one unit", {"/dev/sdia3", "/dev/sdib3"}, 0, {SPACE_CONTAINER_EBOX, 0, 2}, 0},
        {"a name of no port is passed over",
         {"md2", "/dev/sdib3"},
         0,
         {SPACE_CONTAINER_EBOX, 0, 1},
         0},
        {"none", {}, -1, {-9, 0, 0}, 0},
        {"none of either kind", {"md2"}, -1, {-9, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PQLIBSZLIST disks = DiskList(c.disks);
        // -9 is no expected count, so a field the call leaves alone can be told from one it sets.
        SPACE_DISK_CONTAINER result{-9, -9, -9};
        EXPECT_EQ(KESTSpaceDiskListContainerType(disks, &result), c.rc);
        EXPECT_EQ(result.containerType, c.container.containerType);
        EXPECT_EQ(result.internalCount, c.container.internalCount);
        EXPECT_EQ(result.eboxCount, c.container.eboxCount);
        // A list whose container cannot be told also gives 0 here, the same answer as for disks in
        // one place; the log holds the difference.
        EXPECT_EQ(KESTSpaceIsCrossEBox(disks), c.crossEBox);
        QLIBCSzListFree(disks);
    }
    // These messages come from the rows run in the loop above.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_DEBUG,
        "space_disk_list_container_type.cpp:%d Impossible!! internal/ebox disk Count are both 0"));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_DEBUG,
                                       "space_disk_list_container_type.cpp:%d Bad disk path: md2"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_is_cross_ebox.cpp:%d Failed to get disk container type"));
    SPACE_DISK_CONTAINER result;
    EXPECT_EQ(KESTSpaceDiskListContainerType(nullptr, &result), -1);
    EXPECT_EQ(KESTSpaceIsCrossEBox(nullptr), 0);
}

}  // namespace
