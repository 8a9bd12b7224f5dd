// A RAID 1 turned into a RAID 5 in place: through the expansion engine on a
// hybrid volume, called directly for a one-member mirror and for a custom
// RAID without a group, the mirror made again where its data begin (and
// refused when that is not known), a failure at each of its calls, a
// refused level switch and the lock held elsewhere.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "plat_md_sim.h"
#include "qlib_err.h"
#include "storage/expansion/hybrid_volume_fixture.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "storage/sandboxed/vspace_recording_rows.h"
#include "support/formats/md_superblock.h"
#include "support/stand-ins/standin_storage.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using namespace kest::test;

namespace {

// Turns the mirror md2 into a RAID 5 on the same members and checks the commands, events, level,
// uuid and space blocks that result. The migration takes the volume group offline, stops the
// mirror, creates it again with the same size and data offset, writes the new level and brings the
// group back. The first test goes through the engine; the others call the migration directly,
// mostly through the fixture's Migrate. The fixture remembers the uuid and the used size before
// the change, since the re-creation gives a new uuid but must repeat the size. Refusals and
// failures must leave the lock free or the time-out reported.
std::string Md2Level()
{
    const std::string text = ReadFile("/sys/block/md2/md/level");
    return text.substr(0, text.find('\n'));
}

Strings &LevelAtPauses()
{
    // Filled by the pause hook and kept between tests, so it is cleared before use.
    static Strings seen;
    return seen;
}

// A healthy mirror md2 on sda5 and sdb5 under "/dev/vg1000/lv".
class MigrateRaid1 : public HybridVolumeTest {
protected:
    void SetUp() override
    {
        HybridVolumeTest::SetUp();
        Build({"sda", "sdb"}, 1);
        // Taken before any migration, because the array made again has another uuid and the tests
        // compare the two.
        oldUuid_ = UuidOf("/dev/md2");
        RAID_INFO *raid = nullptr;
        ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &raid), 1);
        // usedDevSize is in bytes and mdadm's -z takes KiB, hence the division: 1073741824 bytes
        // would be written as 1048576.
        usedKB_ = std::to_string(raid->usedDevSize / 1024);
        KESTRaidInfoFree(raid);
    }

    // The migration called directly for md2 with the second device: its
    // result, the calls that change something in *calls.
    int Migrate(SPACE_INFO *space, const char *second, Strings *calls)
    {
        RAID_INFO *raid = nullptr;
        EXPECT_EQ(KESTRaidInfoGet("/dev/md2", &raid), 1);
        // The head of the member list is passed as the existing member. The list reads in reverse
        // name order, so for the mirror of sda5 and sdb5 that is sdb5, and the callers name sda5
        // as the second. The request only points at raid, which is therefore freed after the call.
        const SPACE_MIGRATE_RAID1_TO_5 request = {space, raid, raid->pDiskList->szDevPath, second,
                                                  Record};
        // Neither 0 nor -1, the results the tests expect, so a call that never ran cannot pass for
        // either.
        int result = -2;
        *calls = Changes(StandInCallsDuring([&] { result = KESTSpaceMigrateRaid1To5(&request); }));
        KESTRaidInfoFree(raid);
        return result;
    }

    // Builds the creation command that the migration is expected to issue. The members must be
    // given in the order of the command, existing member first.
    std::string Create(bool assumeClean, const std::string &members,
                       const std::string &metadata = "1.2",
                       uint64_t dataOffset = kMdDataOffsetSectors) const
    {
        // The offset is in sectors, marked by the s: 2048 gives "--data-offset=2048s ". Zero
        // leaves the option out.
        const std::string offset =
            dataOffset != 0 ? "--data-offset=" + std::to_string(dataOffset) + "s " : "";
        // --assume-clean belongs to members that already hold the same data. Without it mdadm
        // resyncs, which a newly added second member needs.
        return "/sbin/mdadm -C /dev/md2 -e " + metadata + " -amd " +
               std::string(assumeClean ? "--assume-clean " : "") + "-R -l1 -n2 -x0 -z " + usedKB_ +
               " " + offset + members;
    }

    // md2 replaced by a healthy mirror of sda5 and sdb5 of that metadata
    // whose data begin at that sector.
    void Remake(const std::string &metadata, uint64_t dataOffset)
    {
        // The array goes first, then the superblocks, then the new array comes. Formats 0.90 and
        // 1.2 keep their superblocks at different places of a partition, so writing one would not
        // overwrite the other and a stale one could still be found.
        ASSERT_EQ(kest::mdsim::Remove(2), 0);
        for (const char *partition : {"sda5", "sdb5"}) {
            const StorageFixture::Window window = fixture_.WindowOf(partition);
            ZeroMdSuperblock(window.image, window.offset, window.bytes);
        }
        StorageArray mirror = InSyncArray(2, 1, {"sda5", "sdb5"});
        mirror.metadata = metadata;
        mirror.dataOffsetSectors = dataOffset;
        fixture_.AddArray(mirror);
        // The space blocks name arrays by uuid, so they are written again for the new mirror. The
        // remembered uuid and size are read again for the same reason.
        WriteSpaceBlock({"/dev/sda", "/dev/sdb"}, {"/dev/md2"});
        oldUuid_ = UuidOf("/dev/md2");
        RAID_INFO *raid = nullptr;
        ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &raid), 1);
        usedKB_ = std::to_string(raid->usedDevSize / 1024);
        KESTRaidInfoFree(raid);
    }

    std::string oldUuid_;
    std::string usedKB_;
};

// The engine runs the migration first and the growth onto sdc5 second, so the array is a RAID 5 of
// two members for a while before it is reshaped to three.
TEST_F(MigrateRaid1, TheEngineTurnsAHealthyMirrorIntoARaid5OfThree)
{
    SPACE_PARTITION *plan = Prepare({"/dev/sdc"}, {kDiskBytes});
    Strings calls;
    ASSERT_EQ(Run({"/dev/sdc"}, plan, &calls), 0) << Engine();
    // The first five events are the migration's own, the same that a direct call gives; the last
    // two belong to the growth that follows.
    EXPECT_EQ(Events(), (Strings{"8 []", "10 [/volume1]", "5 [/dev/md2]", "11 [/volume1]", "9 []",
                                 "4 [/dev/md2]", "5 [/dev/md2]"}));
    // The level switch between the re-creation and the group's return is a
    // write to the level file, no call.
    ASSERT_EQ(calls.size(), 6u) << testing::PrintToString(calls);
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 5),
              (Strings{"/sbin/vgchange -an /dev/vg1000", "/sbin/mdadm -S /dev/md2",
                       Create(true, "/dev/sdb5 /dev/sda5"), "/sbin/vgchange -ay /dev/vg1000",
                       "/sbin/mdadm /dev/md2 -a /dev/sdc5"}));
    EXPECT_EQ(calls[5].rfind(
                  "/sbin/mdadm --grow /dev/md2 -n 3 --backup-file=/etc/raid/bkp_reshape/md2_", 0),
              0u)
        << calls[5];
    EXPECT_EQ(Md2Level(), "raid5");
    const std::string newUuid = UuidOf("/dev/md2");
    // The re-creation gave the array a new uuid, and the blocks of the old disks as well as the
    // new one must follow it, or they would name an array that is gone.
    EXPECT_NE(newUuid, oldUuid_);
    for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc"}) {
        EXPECT_EQ(BlockUuids(disk), Strings{newUuid}) << disk;
    }
    KESTSpacePartitionListFree(plan);
}

// The second device holds no copy of the data yet, so the mirror is made without --assume-clean,
// and the level may change only when the resync is over.
TEST_F(MigrateRaid1, AOneMemberMirrorResyncsBeforeTheSwitch)
{
    // A mirror of sda5 alone, sdb5 a new disk's partition.
    ASSERT_EQ(kest::mdsim::Remove(2), 0);
    fixture_.AddArray(InSyncArray(2, 1, {"sda5"}));
    oldUuid_ = UuidOf("/dev/md2");
    // The resync lasts two polls and ends healthy, which gives the engine a wait in which the hook
    // can look at the level.
    ASSERT_EQ(kest::mdsim::SetSyncEnd(2, false), 0);
    LevelAtPauses().clear();
    kest::core::clockPause = [](uint64_t) { LevelAtPauses().push_back(Md2Level()); };
    SPACE_INFO *space = Volume1();
    ASSERT_NE(space, nullptr);
    Strings calls;
    ASSERT_EQ(Migrate(space, "/dev/sdb5", &calls), 0) << Engine();
    EXPECT_EQ(calls,
              (Strings{"/sbin/vgchange -an /dev/vg1000", "/sbin/mdadm -S /dev/md2",
                       Create(false, "/dev/sda5 /dev/sdb5"), "/sbin/vgchange -ay /dev/vg1000"}));
    ASSERT_FALSE(LevelAtPauses().empty());
    // Still a mirror at the last pause and a RAID 5 afterwards: the level was written after the
    // waiting, not during it.
    EXPECT_EQ(LevelAtPauses().back(), "raid1");
    EXPECT_EQ(Md2Level(), "raid5");
    KESTSpaceInfoFree(space);
}

// With no group to take offline, stopping and creating the array are the only commands. The
// array's line in the status file is keyed by uuid, so it has to move to the new one.
TEST_F(MigrateRaid1, ACustomRaidWithoutAGroupCarriesItsLayerLineToTheNewUuid)
{
    RecordingRows rows;
    mkdir("/etc/space", 0700);
    // Ends with the closing quote and the newline; the opening quote is added with the uuid, so
    // the same text can be compared under the old and the new key.
    const std::string layers =
        "SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n";
    WriteFile(kStatusFile, oldUuid_ + "=\"" + layers);
    SpaceRecord space("/dev/md2", "/volume1", SPACE_TYPE_VOLUME, "");
    RAID_INFO *raid = nullptr;
    ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &raid), 1);
    // The record's own RAID description is replaced by the one read from the running md2. The
    // space holds it from here on, so the test does not free raid itself.
    KESTRaidInfoFree(space.p->pRaidList->pInfo);
    space.p->pRaidList->pInfo = raid;
    const SPACE_MIGRATE_RAID1_TO_5 request = {space.p, raid, "/dev/sdb5", "/dev/sda5", Record};
    Strings calls;
    calls = Changes(
        StandInCallsDuring([&] { EXPECT_EQ(KESTSpaceMigrateRaid1To5(&request), 0) << Engine(); }));
    EXPECT_EQ(calls, (Strings{"/sbin/mdadm -S /dev/md2", Create(true, "/dev/sdb5 /dev/sda5")}));
    // Compares the whole file: the key has changed, the layers are untouched, and no line under
    // the old uuid remains.
    EXPECT_EQ(ReadFile(kStatusFile), UuidOf("/dev/md2") + "=\"" + layers);
}

// The group's data sit at a fixed distance from the start of each member. If the new array began
// its data elsewhere, the volume would be read from the wrong place, so the old offset must be
// repeated.
TEST_F(MigrateRaid1, TheMirrorIsMadeAgainWhereItsDataBegin)
{
    // 262144 sectors of 512 bytes are 128 MiB. In the 0.90 row the option is 0, so Create leaves
    // --data-offset out.
    const struct {
        const char *what;
        const char *metadata;
        uint64_t dataOffset;  // where the members keep their data
        uint64_t option;      // of the re-creation; 0: none
    } cases[] = {
        // Not where the tool puts a new array's data.
        {"1.2 at 128 MiB", "1.2", 262144, 262144},
        // The tool takes no offset for 0.90: its data begin with the partition.
        {"0.90", "0.90", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Remake(c.metadata, c.dataOffset);
        SPACE_INFO *space = Volume1();
        ASSERT_NE(space, nullptr);
        Strings calls;
        ASSERT_EQ(Migrate(space, "/dev/sda5", &calls), 0) << Engine();
        EXPECT_EQ(calls, (Strings{"/sbin/vgchange -an /dev/vg1000", "/sbin/mdadm -S /dev/md2",
                                  Create(true, "/dev/sdb5 /dev/sda5", c.metadata, c.option),
                                  "/sbin/vgchange -ay /dev/vg1000"}));
        EXPECT_EQ(Md2Level(), "raid5");
        // Both members are read back from their superblocks: the offset is unchanged and they
        // belong to the new array.
        for (const char *member : {"/dev/sda5", "/dev/sdb5"}) {
            RAID_SUPERBLOCK sb{};
            ASSERT_EQ(KESTRaidSuperblockGet(member, &sb), 1) << member;
            EXPECT_EQ(sb.dataOffset, c.option) << member;
            EXPECT_STREQ(sb.szUUID, UuidOf("/dev/md2").c_str()) << member;
        }
        KESTSpaceInfoFree(space);
    }
}

// The offset is read before anything is taken offline. If it is missing, or the members disagree,
// the migration ends with the mirror running as before.
TEST_F(MigrateRaid1, WhereTheDataBeginNotKnownStopsNothing)
{
    // The first two rows spoil sdb5, the existing member; the third moves the offset of sda5 to
    // 4096 while sdb5 keeps 2048.
    const struct {
        const char *what;
        const char *partition;  // whose superblock is spoiled
        bool zeroed;            // else it names this offset
        uint64_t dataOffset;
        const char *log;
    } cases[] = {
        {"no superblock on the existing member", "sdb5", true, 0,
         "space_migrate_raid1_to5.cpp:%d Failed to read the superblock of /dev/sdb5"},
        {"a 1.2 superblock that names no offset", "sdb5", false, 0,
         "space_migrate_raid1_to5.cpp:%d No data offset in the superblock of /dev/sdb5"},
        {"members in sync whose data begin apart", "sda5", false, 4096,
         "space_migrate_raid1_to5.cpp:%d Data of /dev/sdb5 and /dev/sda5 start at different offsets: 2048 and "
         "4096 sectors"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Remake("1.2", kMdDataOffsetSectors);
        const StorageFixture::Window window = fixture_.WindowOf(c.partition);
        if (c.zeroed) {
            ASSERT_TRUE(ZeroMdSuperblock(window.image, window.offset, window.bytes));
        } else {
            MdSuperblock sb;
            ASSERT_TRUE(ReadMdSuperblock(window.image, window.offset, window.bytes, sb));
            sb.dataOffsetSectors = c.dataOffset;
            WriteMdSuperblock(window.image, window.offset, window.bytes, sb);
        }
        // The superblock was changed in the disk image itself, so cached contents are dropped
        // before the library reads the member.
        fixture_.FlushCaches();
        // Each row is compared with its own events alone.
        Events().clear();
        SPACE_INFO *space = Volume1();
        ASSERT_NE(space, nullptr);
        Strings calls;
        EXPECT_EQ(Migrate(space, "/dev/sda5", &calls), -1);
        EXPECT_EQ(calls, Strings{});
        EXPECT_TRUE(SyslogLike(LOG_ERR, c.log)) << Engine();
        EXPECT_TRUE(
            SyslogLike(LOG_ERR,
                       "space_migrate_raid1_to5.cpp:%d Not migrating /dev/md2: where its data "
                       "begins is not known"));
        // The opening and closing events still come in pairs, but without "5 [/dev/md2]" between
        // them, since the array was not touched.
        EXPECT_EQ(Events(), (Strings{"8 []", "10 [/volume1]", "11 [/volume1]", "9 []"}));
        EXPECT_EQ(Md2Level(), "raid1");
        EXPECT_TRUE(lvmsim::Load().groups.at(0).active);
        const int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
        EXPECT_GE(lock, 0);
        KESTSpaceUnlock(lock);
        KESTSpaceInfoFree(space);
    }
}

// Each call of the migration failing in turn.
class MigrateRaid1Failure : public MigrateRaid1, public testing::WithParamInterface<int> {};

// Refuses the nth of the four commands: deactivation, stop, creation, activation. In each case the
// result is -1, and the lock must be free and the group active afterwards.
TEST_P(MigrateRaid1Failure, LeavesTheLockFreeAndTheGroupActive)
{
    const int nth = GetParam();
    static const char *const kMessages[] = {
        "space_migrate_raid1_to5.cpp:%d Failed to deactivate /dev/vg1000",
        "space_migrate_raid1_to5.cpp:%d Failed to stop '/dev/md2'",
        "space_migrate_raid1_to5.cpp:%d Failed to create /dev/md2 (RAID-1): designed: 2, spare: 0",
        "space_migrate_raid1_to5.cpp:%d Failed to activate /dev/vg1000",
    };
    SPACE_INFO *space = Volume1();
    ASSERT_NE(space, nullptr);
    SetStorageFateAtCall(static_cast<unsigned>(nth), {1, 0});
    Strings calls;
    EXPECT_EQ(Migrate(space, "/dev/sda5", &calls), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, kMessages[nth - 1])) << Engine();
    if (nth == 2 || nth == 3) {
        EXPECT_TRUE(
            SyslogLike(LOG_ERR, "space_migrate_raid1_to5.cpp:%d failed to migrate RAID /dev/md2"));
    }
    // By now the mirror is stopped and could not be made again, so it is assembled from its old
    // superblocks under the old uuid. Otherwise the volume would stay without its array.
    if (nth == 3) {
        EXPECT_NE(
            std::find(calls.begin(), calls.end(),
                      "/sbin/mdadm /dev/md2 -A -u " + oldUuid_ + " --run /dev/sdb5 /dev/sda5"),
            calls.end());
        EXPECT_EQ(UuidOf("/dev/md2"), oldUuid_);
    }
    // A refused deactivation ends the work before md2 is stopped, so the event about the array is
    // missing in that case only.
    const Strings events =
        nth == 1 ? Strings{"8 []", "10 [/volume1]", "11 [/volume1]", "9 []"}
                 : Strings{"8 []", "10 [/volume1]", "5 [/dev/md2]", "11 [/volume1]", "9 []"};
    EXPECT_EQ(Events(), events);
    const int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
    EXPECT_GE(lock, 0);
    KESTSpaceUnlock(lock);
    // Holds for nth = 4 too, where the activation itself was the command refused.
    EXPECT_TRUE(lvmsim::Load().groups.at(0).active);
    // The superblocks are rewritten only after a switch.
    EXPECT_EQ(BlockUuids("/dev/sda"), Strings{nth == 4 ? UuidOf("/dev/md2") : oldUuid_});
    KESTSpaceInfoFree(space);
}

// Range stops before 5, so nth runs from 1 to 4 and fits the four messages.
INSTANTIATE_TEST_SUITE_P(EachCall, MigrateRaid1Failure, testing::Range(1, 5));

// The level is written after the mirror was made again. A refusal there leaves a working mirror,
// but one with a new uuid.
TEST_F(MigrateRaid1, ARefusedLevelSwitchLeavesAMirrorOfTheNewUuid)
{
    ASSERT_EQ(kest::mdsim::RefuseLevelWrites(2, true), 0);
    SPACE_INFO *space = Volume1();
    Strings calls;
    EXPECT_EQ(Migrate(space, "/dev/sda5", &calls), -1);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "space_migrate_raid1_to5.cpp:%d Failed to change '/dev/md2' (RAID-1) to (RAID-5), "
        "errno=21"))
        << Engine();
    RAID_INFO *raid = nullptr;
    ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &raid), 1);
    EXPECT_EQ(raid->level, RAID_LEVEL_RAID1);
    KESTRaidInfoFree(raid);
    EXPECT_NE(UuidOf("/dev/md2"), oldUuid_);
    // The blocks still name the old uuid, because they are rewritten after a successful switch and
    // this one failed.
    EXPECT_EQ(BlockUuids("/dev/sda"), Strings{oldUuid_});
    // The group is activated even after the refusal, as the last command of the run.
    EXPECT_EQ(calls.back(), "/sbin/vgchange -ay /dev/vg1000");
    KESTSpaceInfoFree(space);
}

// Another process holds the lock, so the migration must give up after its wait, and the time-out
// must still be the reported error once the closing events have been sent.
TEST_F(MigrateRaid1, TheLockHeldElsewhereChangesNothingAndKeepsTheTimeOut)
{
    // The first pipe tells the parent that the child has the lock; the second keeps the child
    // alive until the parent closes its end.
    int ready[2];
    int end[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(end), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The child's own copy of the write end has to go, or its read below would never see the
        // end of the pipe.
        close(end[1]);
        char taken = KESTSpaceLock(SPACE_LOCK_LVM_VG, SPACE_LOCK_WAIT_FOREVER) >= 0 ? 'y' : 'n';
        ssize_t wrote = write(ready[1], &taken, 1);
        char ignored;
        ssize_t got = read(end[0], &ignored, 1);
        (void)wrote;
        (void)got;
        // _exit leaves at once, without running the parent's exit handlers or the rest of the test
        // in the child.
        _exit(0);
    }
    char taken = 'n';
    // Blocks until the child has reported, so the migration cannot get to the lock first.
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    SPACE_INFO *space = Volume1();
    Strings calls;
    // Records the pauses of the wait, whose sum is compared below.
    kest::test::TestPauses pauses;
    EXPECT_EQ(Migrate(space, "/dev/sda5", &calls), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
    // Its ten seconds.
    EXPECT_EQ(pauses.Microseconds(), 10000000u);
    EXPECT_EQ(calls, Strings{});
    EXPECT_EQ(Events(), (Strings{"8 []", "10 [/volume1]", "11 [/volume1]", "9 []"}));
    // Closing the last write end lets the child's read return. It must come before waitpid, which
    // would otherwise wait for a child that is waiting too.
    close(end[1]);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], end[0]}) {
        close(fd);
    }
    KESTSpaceInfoFree(space);
}

}  // namespace
