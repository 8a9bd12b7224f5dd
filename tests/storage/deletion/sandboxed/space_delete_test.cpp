// Deleting spaces over the md and LVM stand-ins: a pool's volume with its
// metadata keys, a pool that owns its arrays and group, the manual clean-up
// after a failed lvremove, and the cache information of a volume.

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_raid.h"
#include "kest_space.h"
#include "kest_space_delete.h"
#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "storage/sandboxed/space_builders.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/lvm_sim.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using namespace kest::test;

namespace {

using Calls = std::vector<std::string>;
using Records = std::vector<std::pair<std::string, std::string>>;

constexpr const char *kPool = "/dev/vg1000";
// The metadata volume lives inside the pool's own group, so its path is the pool's path with the
// volume name joined on at compile time.
constexpr const char *kStore = "/dev/vg1000/" KEST_POOL_META_LV_NAME;

// The live records of the pool's store.
Records PoolRecords()
{
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    EXPECT_EQ(KESTSpacePoolMetaEnum(kPool, &hash), 0);
    Records records;
    // Walks the hash slot by slot and skips those without a key. Slot order says nothing about the
    // order of the records, so they are sorted before a test compares them.
    for (int i = 0; i < QLIBCSzHashSlotCount(hash); ++i) {
        if (QLIBCSzHashSlotKey(hash, i) != nullptr) {
            records.emplace_back(QLIBCSzHashSlotKey(hash, i), QLIBCSzHashSlotValue(hash, i));
        }
    }
    QLIBCSzHashFree(hash);
    std::sort(records.begin(), records.end());
    return records;
}

bool HasGroup(const std::string &name)
{
    // The simulator's state is loaded again on each call, so the answer reflects what the deletion
    // has just done.
    for (const lvmsim::Group &group : lvmsim::Load().groups) {
        if (group.name == name) {
            return true;
        }
    }
    return false;
}

// Pool vg1000 on md2 (sda5, sdb5) with two volumes; the first has an SSD
// cache's keys in the pool's metadata.
class PoolSpaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the array comes before the group that names it as its device, and the
        // group before the records written to its metadata volume. The map is dumped last, once
        // all of it can be found.
        fixture_.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
        fixture_.AddGroup({"vg1000",
                           "vg1000-uuid",
                           8 * kGiB,
                           4 * kGiB,
                           4194304,
                           true,
                           {"/dev/md2"},
                           {{KEST_POOL_META_LV_NAME, "ra-uuid", 1024 * 1024},
                            {"volume_1", "v1-uuid", kGiB},
                            {"volume_2", "v2-uuid", kGiB}}});
        WritePoolMeta(kStore, {{"volume_1", "first"},
                               {"volume_1_cache_mode", "1"},
                               {"volume_1_cache_uuid", "ssd-uuid"},
                               {"volume_2", "second"}});
        WriteBlock({"/dev/sda", "/dev/sdb"},
                   SpaceBlock(SPACE_TYPE_POOL, "", kPool, "vg1000-uuid").get());
        // The result is ignored on purpose, as a directory that already exists serves just as
        // well.
        mkdir("/etc/space", 0700);
        ASSERT_EQ(KESTSpaceMapFileDump(), 1);
    }

    StorageFixture fixture_;
};

TEST_F(PoolSpaces, AVolumeOfThePoolGoesWithItsKeysAndItsLine)
{
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(KESTSpaceInfoGet("/dev/vg1000/volume_1", &list), 1);
    char *uuid = KESTSpaceUUIDGet(list);
    ASSERT_NE(uuid, nullptr);
    // One line keyed by the uuid of the volume, the only one in the file, so deleting the volume
    // has to leave the file empty.
    WriteFile(VSPACE_LAYER_STATUS_FILE,
              std::string(uuid) + "=\"SPACE:/dev/vg1000/volume_1,REFERENCE:/volume1\"\n");
    // The uuid is a plain allocated string that the caller releases with free, unlike the list,
    // which has its own function.
    free(uuid);
    KESTSpaceInfoFree(list);

    Calls calls = StandInCallsDuring([] { EXPECT_EQ(KESTSpaceDelete("/dev/vg1000/volume_1"), 0); });
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/sbin/lvremove -f /dev/vg1000/volume_1"),
              calls.end());
    // Of the four records only that of volume_2 is left: the two cache keys go together with the
    // volume's own key.
    EXPECT_EQ(PoolRecords(), (Records{{"volume_2", "second"}}));
    EXPECT_EQ(ReadFile(VSPACE_LAYER_STATUS_FILE), "");
    // The pool itself stays listed along with volume_2, since deleting one volume must not take
    // down the group or md2.
    EXPECT_EQ(Spaces(), (Lines{"1 /dev/vg1000/volume_2 [/volume2] raids=/dev/md2 vg=/dev/vg1000",
                               "4 /dev/vg1000 [/dev/vg1000] raids=/dev/md2 vg=/dev/vg1000"}));
    EXPECT_TRUE(XmlAccepted());
    EXPECT_TRUE(LockFreeElsewhere(SPACE_LOCK_LVM_VG));

    // A device path that no space has: nothing to do.
    const std::string map = ReadFile(SPACE_MAP_FILE);
    calls = StandInCallsDuring([] { EXPECT_EQ(KESTSpaceDelete("/dev/vg1000/volume_7"), 0); });
    // Counting every call with "remove" in it covers lvremove and dmsetup remove alike, while
    // queries are still allowed.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string &c) { return c.find("remove") != std::string::npos; }),
        0);
    EXPECT_EQ(ReadFile(SPACE_MAP_FILE), map);
    EXPECT_EQ(KESTSpaceDelete(nullptr), -1);
}

TEST_F(PoolSpaces, AFailedRemovalIsCleanedUpByHandAndStillDeletesTheKey)
{
    SetStorageFate("lvremove", "/dev/vg1000/volume_1", {5, 0});
    // Makes sure the node is there at first, or its absence after the call would prove nothing.
    ASSERT_TRUE(Exists("/dev/vg1000/volume_1"));
    Calls calls = StandInCallsDuring(
        [] { EXPECT_EQ(KESTSpacePoolLvDelete(kPool, "/dev/vg1000/volume_1"), 0); });
    // lvremove is tried once. When it fails, the mapping is removed under its device-mapper name,
    // group and volume joined by a dash, and the node in /dev goes too. The call then counts as a
    // success.
    EXPECT_EQ(calls, (Calls{"/sbin/lvremove -f /dev/vg1000/volume_1",
                            "/sbin/dmsetup remove /dev/mapper/vg1000-volume_1"}));
    EXPECT_FALSE(Exists("/dev/vg1000/volume_1"));
    EXPECT_TRUE(Exists("/dev/vg1000/volume_2"));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "space_pool_lv_delete.cpp:%d failed to remove lv 'volume_1' of space: /dev/vg1000"));
    // This lower-level call deletes just the key that equals the volume's name. The cache keys
    // stay behind, whereas KESTSpaceDelete in the test above removes them as well.
    EXPECT_EQ(PoolRecords(), (Records{{"volume_1_cache_mode", "1"},
                                      {"volume_1_cache_uuid", "ssd-uuid"},
                                      {"volume_2", "second"}}));
    EXPECT_TRUE(LockFreeElsewhere(SPACE_LOCK_LVM_VG));
    // The arranged failure would otherwise stay in force for lvremove calls that follow.
    ClearStorageFates();
}

TEST_F(PoolSpaces, APoolPathOrNameTheManualRemovalCouldEscapeIsRefused)
{
    struct Case {
        const char *pool;
        const char *device;
    } cases[] = {
        {"/dev", "/dev/vg1000/volume_1"},
        {"/dev/vg1000/..", "/dev/vg1000/volume_1"},
        {"/dev/vg01", "/dev/vg01/volume_1"},
        {"/dev/vg1000 ", "/dev/vg1000/volume_1"},
        {kPool, "/dev/vg1000/"},
        {kPool, "/dev/vg1000/.."},
        {kPool, "/dev/vg1000/volume 1"},
        {kPool, "/dev/vg1000/*"},
        {nullptr, "/dev/vg1000/volume_1"},
        {kPool, nullptr},
    };
    for (const Case &c : cases) {
        QLIBCErrSetCode(QLIB_ERR_NONE);
        Calls calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTSpacePoolLvDelete(c.pool, c.device), -1); });
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER) << (c.pool ? c.pool : "(null)");
        EXPECT_TRUE(calls.empty()) << (c.device ? c.device : "(null)");
    }
    // All four records are still there: volume_1, its two cache keys and volume_2.
    EXPECT_EQ(PoolRecords().size(), 4u);
}

TEST_F(PoolSpaces, TheGroupLockHeldElsewhereRunsNothing)
{
    // The child reports through "ready" that it has the lock, and the parent lets it go by closing
    // "end".
    int ready[2];
    int end[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(end), 0);
    pid_t holder = fork();
    if (holder == 0) {
        // Without this the child would hold a write end of its own pipe open, and its read below
        // would never see the end of file.
        close(end[1]);
        char taken = KESTSpaceLock(SPACE_LOCK_LVM_VG, SPACE_LOCK_WAIT_FOREVER) >= 0 ? 'y' : 'n';
        ssize_t wrote = write(ready[1], &taken, 1);
        ssize_t got = read(end[0], &taken, 1);
        // _exit skips the exit handlers and the fixture's clean-up, which belong to the parent
        // process.
        _exit(wrote == 1 && got >= 0 ? 0 : 1);
    }
    char taken = 'n';
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    // The lock's own ten seconds run out.
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // Counts the pauses taken while waiting, so the timeout can be checked as exactly 10000000
    // microseconds.
    kest::test::TestPauses pauses;
    Calls calls = StandInCallsDuring(
        [] { EXPECT_EQ(KESTSpacePoolLvDelete(kPool, "/dev/vg1000/volume_1"), -1); });
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
    EXPECT_EQ(pauses.Microseconds(), 10000000u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(PoolRecords().size(), 4u);
    // Closing the write end has to come before waitpid: the child exits only after its read
    // returns, so the other order would hang.
    close(end[1]);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], end[0]}) {
        close(fd);
    }
}

TEST_F(PoolSpaces, APoolThatOwnsItsDevicesLeavesOtherGroupsAndDisksAlone)
{
    // A group on an array and a disk of its own, which has nothing to do with the pool and has to
    // survive.
    fixture_.AddArray(InSyncArray(20, 1, {"sdc5"}));
    fixture_.AddGroup({"vg20", "vg20-uuid", kGiB, kGiB, 4194304, true, {"/dev/md20"}, {}});
    // Two physical volumes without a group, one on a foreign disk and one on sda, a disk of the
    // pool. Only the one on sda may be swept away, so sdq1 is the single orphan left below.
    fixture_.AddPartition("sdq1", 2048, 8192);
    fixture_.AddOrphanPv("/dev/sdq1");
    fixture_.AddPartition("sda3");
    fixture_.AddOrphanPv("/dev/sda3");

    SPACE_INFO *list = nullptr;
    ASSERT_EQ(KESTSpaceInfoGet(kPool, &list), 1);
    ASSERT_EQ(list->spaceType, SPACE_TYPE_POOL);
    EXPECT_EQ(KESTSpaceDeleteByInfo(list), 0);
    KESTSpaceInfoFree(list);

    EXPECT_FALSE(HasGroup("vg1000"));
    EXPECT_TRUE(HasGroup("vg20"));
    EXPECT_EQ(lvmsim::Load().orphanPvs, (std::vector<std::string>{"/dev/sdq1"}));
    EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), 0);
    EXPECT_EQ(KESTRaidIsDetected("/dev/md20"), 1);
    KEST_BLOCK *block = KESTSpaceBlockAlloc();
    // 0 means that the disk carries no superblock any more; a disk that has one answers 1.
    EXPECT_EQ(KESTSpaceDiskBlockGet("/dev/sda", block), 0);
    EXPECT_EQ(KESTSpaceDiskBlockGet("/dev/sdb", block), 0);
    KESTSpaceBlockFree(block);
    EXPECT_EQ(Spaces(), Lines{});
    EXPECT_TRUE(XmlAccepted());
}

// A volume on md2 (sda5, sdb5) whose superblocks name an SSD cache.
TEST(CacheInfoDelete, AVolumeOnMdForgetsItsCacheOnEveryMember)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    Block written = SpaceBlock(SPACE_TYPE_VOLUME, "/volume1");
    written->cacheMode = 1;
    snprintf(written->szCacheUUID, sizeof written->szCacheUUID, "ssd-uuid");
    // The superblock names the uuid of md2, which ties the space to its array.
    QLIBCSzListPush(&written->pRaidUUIDs, StorageFixture::DefaultUuid(2).c_str());
    WriteBlock({"/dev/sda", "/dev/sdb"}, written.get());
    mkdir("/etc/space", 0700);
    ASSERT_EQ(KESTSpaceMapFileDump(), 1);
    SPACE_INFO *list = nullptr;
    ASSERT_EQ(KESTSpaceInfoGet("/dev/md2", &list), 1);

    // A pool carries no cache of its own: nothing is written.
    list->spaceType = SPACE_TYPE_POOL;
    EXPECT_EQ(KESTSpaceCacheInfoDelete(list), 0);
    Block read = SpaceBlock(0, "");
    ASSERT_EQ(KESTSpaceDiskBlockGet("/dev/sda", read.get()), 1);
    EXPECT_EQ(read->cacheMode, 1u);

    list->spaceType = SPACE_TYPE_VOLUME;
    EXPECT_EQ(KESTSpaceCacheInfoDelete(list), 0);
    for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
        ASSERT_EQ(KESTSpaceDiskBlockGet(disk, read.get()), 1) << disk;
        // The cache mode becomes 3 rather than 0 and the cache uuid is emptied. The mount path has
        // to survive, which shows that the rest of the superblock is carried over when it is
        // written again.
        EXPECT_EQ(read->cacheMode, 3u) << disk;
        EXPECT_STREQ(read->szCacheUUID, "") << disk;
        EXPECT_STREQ(read->szReference, "/volume1") << disk;
    }
    KESTSpaceInfoFree(list);
    EXPECT_EQ(KESTSpaceCacheInfoDelete(nullptr), -1);
}

}  // namespace
