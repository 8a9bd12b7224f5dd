// Reading md arrays: one array, the enumeration, members and status, sizes,
// sync state, the vendor calls and the md driver's failures.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/raid/md_u.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_raid.h"
#include "plat_md_sim.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/devices/proc_bind.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

namespace mdsim = kest::mdsim;
using kest::test::StorageArray;
using kest::test::StorageFixture;
using kest::test::StorageMember;

namespace {

// Frees what a read returned.
struct Read {
    // Stays null when no array was read; the destructor still passes it on, so a free of null is
    // part of most failing cases.
    RAID_INFO *info = nullptr;
    // Outside the results the tests expect: 1 for an array read, 0 for no such array, -1 for a
    // failure.
    int rc = -2;
    explicit Read(const char *path) { rc = KESTRaidInfoGet(path, &info); }
    ~Read() { KESTRaidInfoFree(info); }
};

// Keeps the order of the list, so comparing the vector also checks the order of the members. An
// empty list gives an empty vector, but info itself must not be null: assert a successful read
// first.
std::vector<std::pair<std::string, int>> Members(const RAID_INFO *info)
{
    std::vector<std::pair<std::string, int>> members;
    for (const RAID_DISK_INFO *disk = info->pDiskList; disk != nullptr; disk = disk->pNext) {
        members.emplace_back(disk->szDevPath, disk->status);
    }
    return members;
}

// The raid5 md2 of three members with a rebuilding spare, and a stopped md3.
void MakeRebuildingRaid5(StorageFixture &fixture)
{
    // The level stays at the default of StorageArray, which the test reads back as raid5.
    StorageArray md2;
    md2.number = 2;
    // A spare that already holds a slot, here 2, reads as rebuilding. With the slot "none" it
    // would read as a plain spare, as in MemberStatesAndTheArrayStatus.
    md2.members = {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "spare", "2"}};
    md2.componentKB = 4194304;
    md2.syncRunning = true;
    // Must not be 0: a running sync with nothing done reads as pending, not as running.
    md2.syncDone = 1000;
    md2.syncTotal = 5000;
    fixture.AddArray(md2);
    StorageArray md3 = kest::test::InSyncArray(3, 1, {"sdd3", "sde3"});
    md3.running = false;
    fixture.AddArray(md3);
}

TEST(RaidInfo, RebuildingRaid5BesideAStoppedArray)
{
    StorageFixture fixture;
    MakeRebuildingRaid5(fixture);

    RAID_SUPERBLOCK sb{};
    // The superblock gives sdc5 its slot 2 although the member is still rebuilding and is counted
    // among the spares below.
    ASSERT_EQ(KESTRaidSuperblockGet("/dev/sdc5", &sb), 1);
    EXPECT_STREQ(sb.szUUID, StorageFixture::DefaultUuid(2).c_str());
    EXPECT_EQ(sb.deviceRole, 2);

    RAID_LIST *list = nullptr;
    // The result is 1 with a single entry: the stopped md3 is skipped and does not fail the
    // enumeration.
    ASSERT_EQ(KESTRaidInfoEnum(&list), 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->pNext, nullptr);
    // Borrowed from the list, so it may be used only until KESTRaidListFree.
    const RAID_INFO *md2 = list->pInfo;
    EXPECT_STREQ(md2->szDevPath, "/dev/md2");
    EXPECT_EQ(md2->mdNum, 2);
    EXPECT_EQ(md2->level, RAID_LEVEL_RAID5);
    // Two of three members are in sync; raid5 bears one loss, so this is degraded and not crashed.
    EXPECT_EQ(md2->status, RAID_STATUS_DEGRADED);
    EXPECT_EQ(Members(md2),
              (std::vector<std::pair<std::string, int>>{{"/dev/sdc5", RAID_DISK_REBUILDING},
                                                        {"/dev/sdb5", RAID_DISK_NORMAL},
                                                        {"/dev/sda5", RAID_DISK_NORMAL}}));
    // 4194304 KiB * 1024 = 4294967296 bytes for each member. Of three raid5 members one goes to
    // parity, so the array has two times that.
    EXPECT_EQ(md2->usedDevSize, 4294967296ull);
    EXPECT_EQ(md2->devSize, 2 * 4294967296ull);
    EXPECT_EQ(md2->sync.state, RAID_SYNC_RUNNING);
    EXPECT_EQ(md2->sync.done, 1000u);
    EXPECT_EQ(md2->sync.total, 5000u);
    EXPECT_EQ(md2->majorVersion, 1);
    EXPECT_EQ(md2->minorVersion, 2);
    EXPECT_EQ(md2->designedDisks, 3);
    EXPECT_EQ(md2->activeDisks, 2);
    EXPECT_EQ(md2->spareDisks, 1);
    // The read does not fill in the uuid. KESTRaidUUIDGet fetches it separately, from the members'
    // superblocks.
    EXPECT_STREQ(md2->szUUID, "");
    KESTRaidListFree(list);

    {
        // A stopped array is an answer and not a failure: 0 with no record, and the error code
        // tells that there is no entry.
        Read md3("/dev/md3");
        EXPECT_EQ(md3.rc, 0);
        EXPECT_EQ(md3.info, nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SUCH_ENTRY);
    }
    EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 0);
    EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), 1);

    char uuid[64] = {};
    EXPECT_EQ(KESTRaidUUIDGet("/dev/md2", uuid, sizeof uuid), 1);
    EXPECT_STREQ(uuid, StorageFixture::DefaultUuid(2).c_str());
    EXPECT_EQ(KESTRaidUUIDGet("/dev/md3", uuid, sizeof uuid), 0);

    PQLIBSZLIST paths = QLIBCSzListAlloc(512);
    // Success is 0 here, while KESTRaidInfoEnum returns 1 when it has found arrays. The stopped
    // md3 is left out of both.
    ASSERT_EQ(KESTRaidPathEnum(&paths), 0);
    ASSERT_EQ(QLIBCSzListCount(paths), 1);
    EXPECT_STREQ(QLIBCSzListItem(paths, 0), "/dev/md2");
    QLIBCSzListFree(paths);
}

// Checks how the words of each member's state become a member status, and how these and the level
// become the array status. One faulty member only degrades a raid1, but a write error on it
// crashes the array even with the other member in sync. Words that are not known do not count
// against a member.
TEST(RaidInfo, MemberStatesAndTheArrayStatus)
{
    const struct {
        const char *what;
        int level;
        std::vector<StorageMember> members;
        // Above the number of members it stands for missing ones: 3 slots and one member are two
        // missing, which crashes a raid5, while 4 slots and two members leave a raid6 degraded.
        // The cases with 0 have no slot missing.
        int raidDisks;
        int status;
        std::vector<int> memberStatus;  // in reverse name order
    } cases[] = {
        {"raid1 in sync",
         1,
         {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}},
         0,
         RAID_STATUS_NORMAL,
         {1, 1}},
        {"raid1, one faulty",
         1,
         {{"sda3", "in_sync", "0"}, {"sdb3", "faulty", "1"}},
         0,
         RAID_STATUS_DEGRADED,
         {RAID_DISK_FAILED, 1}},
        {"raid1, an I/O error crashes at once",
         1,
         {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync,write_error", "1"}},
         0,
         RAID_STATUS_CRASHED,
         {RAID_DISK_CRASHED, 1}},
        {"faulty wins over in_sync",
         1,
         {{"sda3", "in_sync", "0"}, {"sdb3", "faulty,in_sync", "1"}},
         0,
         RAID_STATUS_DEGRADED,
         {RAID_DISK_FAILED, 1}},
        {"a spare without slot",
         5,
         {{"sda3", "in_sync", "0"},
          {"sdb3", "in_sync", "1"},
          {"sdc3", "in_sync", "2"},
          {"sdd3", "spare", "none"}},
         0,
         RAID_STATUS_NORMAL,
         {RAID_DISK_SPARE, 1, 1, 1}},
        {"raid5 two missing", 5, {{"sda3", "in_sync", "0"}}, 3, RAID_STATUS_CRASHED, {1}},
        {"raid6 two missing",
         6,
         {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}},
         4,
         RAID_STATUS_DEGRADED,
         {1, 1}},
        {"an unknown word reads as in sync",
         0,
         {{"sda3", "write_mostly", "0"}},
         0,
         RAID_STATUS_NORMAL,
         {1}},
        {"raid0 missing one", 0, {{"sda3", "in_sync", "0"}}, 2, RAID_STATUS_CRASHED, {1}},
    };
    // Shared by all cases, so arrays pile up in it. Each case therefore needs an array number and
    // partitions of its own.
    StorageFixture fixture;
    unsigned number = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageArray array;
        array.number = number;
        array.level = c.level;
        array.members = c.members;
        for (StorageMember &member : array.members) {
            // Keeps the disk's three letters and gives the partition a number from the array: for
            // md2 "sda3" becomes "sda12", for md3 "sda13". The order by disk stays the same, so
            // memberStatus still fits.
            member.partition = member.partition.substr(0, 3) + std::to_string(number + 10);
            fixture.AddPartition(member.partition, 9437184 + number * 1024, 8192);
        }
        array.raidDisks = c.raidDisks;
        array.componentKB = 1024;
        fixture.AddArray(array);
        std::string path = "/dev/md" + std::to_string(number);
        Read read(path.c_str());
        // A crashed array also reads with 1; only its status tells. This has to be an ASSERT, as
        // info is dereferenced below.
        ASSERT_EQ(read.rc, 1);
        EXPECT_EQ(read.info->status, c.status);
        std::vector<int> statuses;
        for (const auto &member : Members(read.info)) {
            statuses.push_back(member.second);
        }
        EXPECT_EQ(statuses, c.memberStatus);
        ++number;
    }
}

// The used size has two sources, the size field of the array information and component_size in
// sysfs. An array with 1.2 metadata takes the field while it is below 4 GiB and the field is not
// 0, otherwise the file; 0.90 stays with the field, and raid0 and linear report 0.
TEST(RaidInfo, UsedSize)
{
    const struct {
        const char *what;
        int level;
        std::string metadata;
        uint64_t componentKB;
        uint64_t arrayKB;
        // Set to 1000 where the source matters, far from the real component size: 1024000 bytes
        // then proves that the field was used, 1073741824 that component_size was.
        int32_t sizeField;          // the array information's
        // Empty leaves the file as the simulation wrote it. The long text is 49 digits and a
        // newline, 50 bytes in all; like a text without a number it gives 0, and the read still
        // succeeds.
        std::string componentFile;  // written over the view's component_size
        uint64_t used;
    } cases[] = {
        {"1.2 below 4 GiB: the size field", 1, "1.2", 1048576, 1048576, 1000, "", 1000 * 1024ull},
        {"1.2 raid1 of 6 GB: component_size", 1, "1.2", 6000000, 6000000, 1000, "",
         6000000 * 1024ull},
        {"1.2 below 4 GiB, size field 0: component_size", 1, "1.2", 1048576, 1048576, 0, "",
         1048576 * 1024ull},
        {"0.90 always the size field", 1, "0.90", 6000000, 6000000, 1000, "", 1000 * 1024ull},
        {"raid0 none", 0, "1.2", 1048576, 2097152, 1048576, "", 0},
        {"linear none", -1, "1.2", 1048576, 2097152, 1048576, "", 0},
        {"a 50-byte component_size reads as 0", 1, "1.2", 6000000, 6000000, 1,
         std::string(49, '1') + "\n", 0},
        {"no number in component_size", 1, "1.2", 6000000, 6000000, 1, "none\n", 0},
    };
    StorageFixture fixture;
    fixture.AddPartition("sda3", 9437184, 8192);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case and saved as md4 again, so that no size carries over from the
        // case before.
        mdsim::Array array;
        array.number = 4;
        array.level = c.level;
        array.majorVersion = c.metadata == "0.90" ? 0 : 1;
        array.minorVersion = c.metadata == "0.90" ? 90 : 2;
        array.members = {{"sda3", "in_sync", "0"}};
        array.componentKB = c.componentKB;
        array.sizeKB = c.arrayKB;
        // Marks sizeField as given, so that a case can put a real 0 there.
        array.sizeFieldSet = true;
        array.sizeField = c.sizeField;
        ASSERT_EQ(mdsim::Save(array), 0);
        if (!c.componentFile.empty()) {
            // Has to follow Save, which writes the view with the array's own component size.
            kest::test::WriteFile("/sys/block/md4/md/component_size", c.componentFile);
        }
        Read read("/dev/md4");
        ASSERT_EQ(read.rc, 1);
        EXPECT_EQ(read.info->usedDevSize, c.used);
        // The array size does not depend on the source of the used size: the raid0 case has
        // 2097152 KiB here although its used size is 0.
        EXPECT_EQ(read.info->devSize, c.arrayKB * 1024);
    }
}

// The node is /dev/md1, but the kernel's directory for a partitionable array is md_d1. The read
// has to go from the one name to the other to find component_size.
TEST(RaidInfo, PartitionableArrayReadsItsComponentSizeAsMdD)
{
    StorageFixture fixture;
    // The kernel gives the mdp driver its block major at run time, so the number has to be found
    // by the driver's name in this file.
    kest::test::BindProcFile("devices", kest::test::ProcDevicesWithBlockMajor(252, "mdp"));
    fixture.AddPartition("sda3", 9437184, 8192);
    mdsim::Array array;
    array.number = 1;
    array.partitionable = true;
    array.level = 1;
    array.members = {{"sda3", "in_sync", "0"}};
    // More than 4 GiB, so the used size comes from component_size and not from the size field.
    array.componentKB = 6000000;
    ASSERT_EQ(mdsim::Save(array), 0);
    ASSERT_TRUE(kest::test::Exists("/sys/block/md_d1/md/component_size"));
    // Differs from the 6000000 saved above, so the 5120000000 bytes expected below can only come
    // from this file.
    kest::test::WriteFile("/sys/block/md_d1/md/component_size", "5000000\n");
    Read read("/dev/md1");
    ASSERT_EQ(read.rc, 1);
    EXPECT_EQ(read.info->usedDevSize, 5000000 * 1024ull);
}

TEST(RaidInfo, Raid10StatusComesFromTheVendorCall)
{
    const struct {
        int kernel;
        int rc;
        // Not compared when rc is -1, since there is no record then.
        int status;
    } cases[] = {{0, 1, RAID_STATUS_NORMAL},
                 {1, 1, RAID_STATUS_DEGRADED},
                 {2, 1, RAID_STATUS_CRASHED},
                 {3, -1, 0}};
    StorageFixture fixture;
    StorageArray wanted;
    wanted.number = 5;
    wanted.level = 10;
    // Members that alone would read as normal: only the vendor call speaks.
    wanted.members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}};
    wanted.componentKB = 1048576;
    // The saved array is kept, so each case changes the vendor status alone and saves again.
    mdsim::Array array = fixture.AddArray(wanted);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kernel);
        array.raid10Status = c.kernel;
        ASSERT_EQ(mdsim::Save(array), 0);
        Read read("/dev/md5");
        // Kernel statuses 0, 1 and 2 have a code each. A 3 has none and fails the whole read; it
        // is not passed on as some default status.
        ASSERT_EQ(read.rc, c.rc);
        if (c.rc == 1) {
            EXPECT_EQ(read.info->status, c.status);
            EXPECT_EQ(read.info->level, RAID_LEVEL_RAID10);
        } else {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR, "raid_ioctl_status.cpp:%d unknown raid status, status=3"));
        }
    }
}

// The kernel's raid4 has no level code here, so no status can be decided and the read fails.
// KESTRaidSuperblockGet differs: it reports a raid4 member as raid5.
TEST(RaidInfo, AKernelLevelWithoutCodeFailsTheRead)
{
    StorageFixture fixture;
    StorageArray wanted = kest::test::InSyncArray(2, 4, {"sda3", "sdb3"});
    fixture.AddArray(wanted);
    Read read("/dev/md2");
    EXPECT_EQ(read.rc, -1);
    EXPECT_EQ(read.info, nullptr);
    // Two lines are logged for one failure: the cause at debug level, then the outcome with the
    // array's path as an error.
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_DEBUG, "raid_info_get.cpp:%d Not supported RAID level: 4"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "raid_info_get.cpp:%d Failed to decide raid status for /dev/md2, errno=0XD00"));
    RAID_LIST *list = nullptr;
    // One array that cannot be read fails the whole enumeration and leaves no partial list, unlike
    // a stopped array, which is skipped.
    EXPECT_EQ(KESTRaidInfoEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
}

// Lets one driver call fail at a time. ENODEV from the array information means that there is no
// array and gives 0; the other errors here give -1, even ENOTTY from the sync status, so a kernel
// without that call is not taken for an array without a sync.
TEST(RaidInfo, FailingCallsOfTheMdDriver)
{
    const struct {
        const char *call;
        int error;
        int rc;
        int code;
        const char *log;  // LOG_ERR unless empty
    } cases[] = {
        {mdsim::kArrayInfo, EIO, -1, QLIB_ERR_GENERAL,
         "raid_info_get.cpp:%d Failed to ioctl for raid status, errno=0X8000"},
        {mdsim::kArrayInfo, ENODEV, 0, QLIB_ERR_NO_SUCH_ENTRY, ""},
        {mdsim::kSize, EIO, -1, QLIB_ERR_GENERAL,
         "raid_info_get.cpp:%d Failed to ioctl for raid size, errno=0X8000"},
        {mdsim::kSyncStatus, EIO, -1, QLIB_ERR_GENERAL, ""},
        {mdsim::kSyncStatus, ENOTTY, -1, QLIB_ERR_GENERAL, ""},
    };
    StorageFixture fixture;
    StorageArray wanted = kest::test::InSyncArray(2, 1, {"sda3", "sdb3"});
    fixture.AddArray(wanted);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + strerror(c.error));
        // The simulation counts the calls per array, and the set-up and earlier cases have added
        // to the count. After 3 calls the fault must be set on the 4th to hit the next read.
        unsigned next = mdsim::CallCount(2, c.call) + 1;
        ASSERT_EQ(mdsim::SetFaults({{2, c.call, next, c.error}}), 0);
        Read read("/dev/md2");
        EXPECT_EQ(read.rc, c.rc);
        // Checked before the second read, which could set the code anew.
        EXPECT_EQ(QLIBCErrGet(), c.code);
        // The sync status cases log nothing as an error; the debug line after the loop covers the
        // ENOTTY one.
        if (*c.log != '\0') {
            EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log));
        }
        Read again("/dev/md2");
        EXPECT_EQ(again.rc, 1) << "only the nth call fails";
    }
    // This message carries the system's text for ENOTTY, where the messages above print the
    // library's code in hex.
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_DEBUG,
                               "raid_rebuild_status_get.cpp:%d Failed to ioctl for sync status, "
                               "errno=Inappropriate ioctl for device"));
}

// The sync status is asked for even when nothing is syncing, so without the vendor calls a healthy
// raid1 fails to read too.
TEST(RaidInfo, WithoutTheVendorCallsNoArrayReads)
{
    StorageFixture fixture;
    StorageArray wanted = kest::test::InSyncArray(2, 1, {"sda3", "sdb3"});
    fixture.AddArray(wanted);
    ASSERT_EQ(mdsim::SetVendorCalls(false), 0);
    Read read("/dev/md2");
    EXPECT_EQ(read.rc, -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_DEBUG, "raid_info_get.cpp:%d Failed to get sync status of /dev/md2, errno=0X8000"));
}

// The state follows from two values: no sync running is none, running with 0 done is pending, and
// running with anything done is running, here up to 4999 of 5000.
TEST(RaidInfo, SyncStates)
{
    const struct {
        bool running;
        uint64_t done;
        uint64_t total;
        RAID_SYNC_STATUS sync;
    } cases[] = {
        {false, 0, 0, {RAID_SYNC_NONE, 0, 0}},
        {true, 0, 5000, {RAID_SYNC_PENDING, 0, 5000}},
        {true, 4999, 5000, {RAID_SYNC_RUNNING, 4999, 5000}},
    };
    StorageFixture fixture;
    StorageArray wanted = kest::test::InSyncArray(2, 1, {"sda3", "sdb3"});
    mdsim::Array array = fixture.AddArray(wanted);
    for (const auto &c : cases) {
        array.syncRunning = c.running;
        array.sync = {c.done, c.total};
        ASSERT_EQ(mdsim::Save(array), 0);
        Read read("/dev/md2");
        ASSERT_EQ(read.rc, 1);
        EXPECT_EQ(read.info->sync.state, c.sync.state);
        EXPECT_EQ(read.info->sync.done, c.sync.done);
        EXPECT_EQ(read.info->sync.total, c.sync.total);
    }
}

// Adds up done and total of the arrays with a running sync: 100 + 0 of 1000 + 500. A pending sync
// counts with its total, while md4 does not run and its 7 of 9 stay out.
TEST(RaidInfo, RebuildProgressSumsTheRunningArrays)
{
    StorageFixture fixture;
    const struct {
        unsigned number;
        bool running;
        uint64_t done;
        uint64_t total;
    } arrays[] = {{2, true, 100, 1000}, {3, true, 0, 500}, {4, false, 7, 9}};
    PQLIBSZLIST paths = QLIBCSzListAlloc(512);
    for (const auto &a : arrays) {
        StorageArray wanted;
        wanted.number = a.number;
        wanted.level = 1;
        // The three arrays share one disk, with sda12, sda13 and sda14 as their members.
        std::string partition = "sda" + std::to_string(a.number + 10);
        fixture.AddPartition(partition, 9437184 + a.number * 8192, 8192);
        wanted.members = {{partition, "in_sync", "0"}};
        wanted.syncRunning = a.running;
        wanted.syncDone = a.done;
        wanted.syncTotal = a.total;
        fixture.AddArray(wanted);
        QLIBCSzListPush(&paths, ("/dev/md" + std::to_string(a.number)).c_str());
    }
    // Starting at 1 shows whether the call sets the results or adds to them: adding would give 101
    // and 1501.
    uint64_t done = 1;
    uint64_t total = 1;
    EXPECT_EQ(KESTRaidRebuildProgressCalculate(paths, &done, &total), 0);
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(total, 1500u);

    QLIBCSzListPush(&paths, "/dev/md9");
    // A path that cannot be opened fails the calculation; it is not left out of the sum.
    EXPECT_EQ(KESTRaidRebuildProgressCalculate(paths, &done, &total), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    QLIBCSzListFree(paths);
}

// The result is 1 for "clean" and "clean-degraded" but 0 for "active", so it must not be read as
// the state word of that name.
TEST(RaidInfo, CheckActiveReadsTheArrayState)
{
    const struct {
        // Failures are told apart by their code: an empty state file cannot be read, md7 has no
        // state file to open, sda5 is no md path, and null is a bad parameter.
        const char *path;
        const char *state;  // written to the view; null: none
        int rc;
        int code;
    } cases[] = {
        {"/dev/md2", "clean\n", 1, 0},
        {"/dev/md2", "clean-degraded\n", 1, 0},
        {"/dev/md2", "active\n", 0, 0},
        {"/dev/md2", "", -1, QLIB_ERR_READ_FAILED},
        {"/dev/md7", nullptr, -1, QLIB_ERR_OPEN_FAILED},
        {"/dev/sda5", nullptr, -1, QLIB_ERR_INVALID_PATH},
        {nullptr, nullptr, -1, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        // Both pointers may be null, and a std::string must not be built from null.
        SCOPED_TRACE(c.path != nullptr ? std::string(c.path) + " " + (c.state ? c.state : "")
                                       : "null");
        if (c.state != nullptr) {
            kest::test::WriteFile("/sys/block/md2/md/array_state", c.state);
        }
        EXPECT_EQ(KESTRaidCheckActive(c.path), c.rc);
        if (c.rc < 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
    }
}

// Three ways to have no array: a name that is not md's and a node that does not exist are failures
// with -1, while a node without an array behind it gives 0.
TEST(RaidInfo, PathsThatAreNoArray)
{
    StorageFixture fixture;
    Read notMd("/dev/sda5");
    EXPECT_EQ(notMd.rc, -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
    // A node with no simulated array behind it, as the appliance model's
    // system partition.
    kest::test::WriteFile("/dev/md6", "");
    Read none("/dev/md6");
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SUCH_ENTRY);
    Read missing("/dev/md8");
    EXPECT_EQ(missing.rc, -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    // Stays -1 and does not become 0, so a caller can tell a missing node from a stopped array.
    EXPECT_EQ(KESTRaidIsDetected("/dev/md8"), -1);
}

TEST(RaidInfo, SystemPairNeedsBothArraysRunning)
{
    StorageFixture fixture;
    StorageArray md0;
    md0.number = 0;
    md0.level = 1;
    md0.metadata = "0.90";
    md0.members = {{"sda1", "in_sync", "0"}, {"sdb1", "in_sync", "1"}};
    fixture.AddArray(md0);
    // Copied to take over the level and the 0.90 metadata; only number, members and running
    // differ.
    StorageArray md1 = md0;
    md1.number = 1;
    md1.members = {{"sda2", "in_sync", "0"}, {"sdb2", "in_sync", "1"}};
    md1.running = false;
    fixture.AddArray(md1);

    RAID_SYSTEM_INFO pair{};
    EXPECT_EQ(KESTRaidSystemGet(&pair), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    // md0 reads well, yet the pair is given out whole or not at all, so nothing is left to free
    // after the failure.
    EXPECT_EQ(pair.pMd0, nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "raid_system_get.cpp:%d Failed to get information of /dev/md1, errno=0x600."));

    md1.running = true;
    // Adding the same number again replaces the stopped array by the running one.
    fixture.AddArray(md1);
    // Success is 0 here, not the 1 of KESTRaidInfoGet.
    ASSERT_EQ(KESTRaidSystemGet(&pair), 0);
    EXPECT_STREQ(pair.pMd0->szDevPath, "/dev/md0");
    EXPECT_STREQ(pair.pMd1->szDevPath, "/dev/md1");
    KESTRaidSystemFree(&pair);
    // The free also clears both pointers, so the pair holds nothing stale afterwards.
    EXPECT_EQ(pair.pMd0, nullptr);
    EXPECT_EQ(pair.pMd1, nullptr);
}

}  // namespace
