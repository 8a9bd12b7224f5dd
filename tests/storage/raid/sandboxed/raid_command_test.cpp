// md RAID commands: the lines the stand-in records, what they leave in the
// arrays, and how their results are judged.

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_raid.h"
#include "plat_md_sim.h"
#include "qlib_err.h"
#include "storage/raid_builders.h"
#include "storage/storage_pauses.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/container_view.h"
#include "support/formats/md_superblock.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_storage.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

using kest::test::InSyncArray;
using kest::test::List;
using kest::test::Pauses;
using kest::test::StandInCallsDuring;
using kest::test::StandInFate;
using kest::test::StorageArray;
using kest::test::StorageFixture;
namespace mdsim = kest::mdsim;

namespace {

constexpr uint64_t kGiB = kest::test::kGiB;

// The member states of a simulated array: "sda5:in_sync:0 ...".
std::string MemberStates(unsigned number)
{
    mdsim::Array array;
    // An array that cannot be loaded gives "(none)", while one that loads with an empty member
    // list gives an empty string, so a test can tell the two apart. Members keep the order they
    // have in the stored array, so expected strings depend on that order and not only on the
    // slots.
    if (mdsim::Load(number, array) != 0) {
        return "(none)";
    }
    std::string text;
    for (const mdsim::Member &member : array.members) {
        text += (text.empty() ? "" : " ") + member.name + ":" + member.state + ":" + member.slot;
    }
    return text;
}

// Whether a record at the priority matches the pattern.
bool SyslogMatches(int priority, const std::string &pattern)
{
    // The callers start their patterns with ^ because a partial match is enough here; without the
    // anchor the text could sit anywhere in a record.
    for (const std::string &text : kest::test::SyslogTexts(priority)) {
        if (kest::test::PartMatch(text, pattern)) {
            return true;
        }
    }
    return false;
}

// Whether the real mdadm finds a superblock on the partition.
bool HasSuperblock(const std::string &partition)
{
    RAID_SUPERBLOCK sb{};
    // Only the answer 1 counts as found. A failed read and a partition without a superblock both
    // come back as false, so a false result does not say why.
    return KESTRaidSuperblockGet(partition.c_str(), &sb) == 1;
}

// Adds nothing to its base and serves as the suite's name. The tests read the recorded waits
// through Pauses(), and those that loop over cases with waits clear the list first so that each
// case is compared with its own waits alone.
class RaidCommands : public kest::test::PausedStorageTest {};

// Each case goes from a spec to the one command it must produce, then to the simulated array, the
// info read back from it and the superblock on its first member. The cases share one fixture and
// nothing is stopped between them, so each needs its own md number and its own disks.
TEST_F(RaidCommands, CreateLinesAndTheArraysTheyMake)
{
    StorageFixture fixture;
    // Major and minor version. This pair comes out as "-e 0.90", while the cases that pass a null
    // pointer get "-e 1.2".
    const int version090[] = {0, 90};
    const struct {
        const char *what;
        unsigned md;
        int level;
        int spares;
        // Counts slots and leaves spares out: the raid6 case has five members, four for slots and
        // one spare, hence -n4 -x1.
        int raidDevices;
        // May be shorter than the slot count. The raid5 case fills one of three slots, and the
        // command ends in "missing missing" for the other two.
        std::vector<std::string> members;
        // Nonzero leaves out --assume-clean, as the raid10 case shows. The raid0 and linear cases
        // pass 0 and still get no such option, so the level matters as well.
        int noAssumeClean;
        const int *version;
        // In bytes, while -z counts KiB: 2 * kGiB is 2147483648 bytes, and divided by 1024 gives
        // the 2097152 in the command. With 0 these cases get no -z at all.
        uint64_t size;
        const char *line;
        const char *states;   // as the array then stands
        uint64_t dataOffset;  // sectors; 0: the tool's own
    } cases[] = {
        {"raid5 of 3 from one member",
         2,
         RAID_LEVEL_RAID5,
         0,
         3,
         {"/dev/sda5"},
         0,
         nullptr,
         0,
         "/sbin/mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l5 -n3 -x0 /dev/sda5 missing missing",
         "sda5:in_sync:0",
         0},
        {"raid1 of one device",
         3,
         RAID_LEVEL_RAID1,
         0,
         1,
         {"/dev/sdb5"},
         0,
         nullptr,
         0,
         "/sbin/mdadm -C /dev/md3 -e 1.2 -amd --assume-clean -R -l1 -f -n1 -x0 /dev/sdb5",
         "sdb5:in_sync:0",
         0},
        {"raid0 is never assumed clean",
         4,
         RAID_LEVEL_RAID0,
         0,
         2,
         {"/dev/sdc5", "/dev/sdd5"},
         0,
         nullptr,
         0,
         "/sbin/mdadm -C /dev/md4 -e 1.2 -amd -R -l0 -n2 /dev/sdc5 /dev/sdd5",
         "sdc5:in_sync:0 sdd5:in_sync:1",
         0},
        {"raid10 with its layout and no spare option",
         5,
         RAID_LEVEL_RAID10,
         0,
         2,
         {"/dev/sde5", "/dev/sdf5"},
         1,
         nullptr,
         0,
         "/sbin/mdadm -C /dev/md5 -e 1.2 -amd -R -l10 -n2 -pn2 /dev/sde5 /dev/sdf5",
         "sde5:in_sync:0 sdf5:in_sync:1",
         0},
        {"linear",
         6,
         RAID_LEVEL_LINEAR,
         0,
         2,
         {"/dev/sdg5", "/dev/sdh5"},
         0,
         nullptr,
         0,
         "/sbin/mdadm -C /dev/md6 -e 1.2 -amd -R -llinear -n2 /dev/sdg5 /dev/sdh5",
         "sdg5:in_sync:0 sdh5:in_sync:1",
         0},
        {"raid6 on old superblocks with a spare and a size",
         7,
         RAID_LEVEL_RAID6,
         1,
         4,
         {"/dev/sdi5", "/dev/sdj5", "/dev/sdk5", "/dev/sdl5", "/dev/sdm5"},
         0,
         version090,
         2 * kGiB,
         "/sbin/mdadm -C /dev/md7 -e 0.90 -amd --assume-clean -R -l6 -n4 -x1 -z 2097152 /dev/sdi5 "
         "/dev/sdj5 /dev/sdk5 /dev/sdl5 /dev/sdm5",
         "sdi5:in_sync:0 sdj5:in_sync:1 sdk5:in_sync:2 sdl5:in_sync:3 sdm5:spare:none",
         0},
        {"raid1 whose data begin at a given sector",
         8,
         RAID_LEVEL_RAID1,
         0,
         2,
         {"/dev/sdn5", "/dev/sdo5"},
         0,
         nullptr,
         2 * kGiB,
         "/sbin/mdadm -C /dev/md8 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 2097152 --data-offset=262144s "
         "/dev/sdn5 /dev/sdo5",
         "sdn5:in_sync:0 sdo5:in_sync:1",
         262144},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &member : c.members) {
            // substr(5) cuts off "/dev/", so "/dev/sda5" is added as "sda5".
            fixture.AddPartition(member.substr(5));
        }
        // The spec holds raw pointers taken from this list and from path, so both must stay alive
        // until KESTRaidCreate has returned.
        List members(c.members);
        RAID_CREATE_SPEC wanted{};
        std::string path = "/dev/md" + std::to_string(c.md);
        wanted.szDevPath = path.c_str();
        wanted.pMetaVersion = c.version;
        wanted.level = c.level;
        wanted.spareCount = c.spares;
        wanted.raidDevices = c.raidDevices;
        wanted.size = c.size;
        wanted.pMembers = members.p;
        wanted.noAssumeClean = c.noAssumeClean;
        wanted.dataOffset = c.dataOffset;
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidCreate(&wanted), 0); });
        // Comparing the whole list also proves that nothing else was run. The info and superblock
        // reads below stand outside the recorded call so that commands of their own cannot get
        // into it.
        EXPECT_EQ(calls, std::vector<std::string>{c.line});
        EXPECT_EQ(MemberStates(c.md), c.states);
        RAID_INFO *info = nullptr;
        ASSERT_EQ(KESTRaidInfoGet(path.c_str(), &info), 1);
        EXPECT_EQ(info->level, c.level);
        // The designed count is the number of slots, not of members present: 3 for the raid5 made
        // from one partition, 4 for the raid6 made from five.
        EXPECT_EQ(info->designedDisks, c.raidDevices);
        KESTRaidInfoFree(info);
        RAID_SUPERBLOCK sb{};
        // An assertion and not an expectation, because the checks that follow read the fields this
        // call fills in.
        ASSERT_EQ(KESTRaidSuperblockGet(c.members[0].c_str(), &sb), 1);
        EXPECT_EQ(sb.szDevPath, path);
        EXPECT_EQ(sb.majorVersion, c.version != nullptr ? 0 : 1);
        // As the real tool reads it; 0.90 prints none.
        const uint64_t offset = c.dataOffset != 0 ? c.dataOffset : kest::test::kMdDataOffsetSectors;
        EXPECT_EQ(sb.dataOffset, c.version != nullptr ? 0 : offset);
    }
    // The one whose size was given gives exactly that.
    mdsim::Array md7;
    ASSERT_EQ(mdsim::Load(7, md7), 0);
    // componentKB uses the same unit as -z, so the number is the one in the md7 command.
    EXPECT_EQ(md7.componentKB, 2097152u);
}

// A resync is expected only for the raid1 that was not taken as clean. The raid0 case sets the
// same flag and must still show none, since raid0 has no redundancy to bring into step.
TEST_F(RaidCommands, ACreatedArrayResyncsUnlessTakenAsClean)
{
    StorageFixture fixture;
    const struct {
        int noAssumeClean;
        int level;
        bool syncing;
    } cases[] = {
        {1, RAID_LEVEL_RAID1, true}, {0, RAID_LEVEL_RAID1, false}, {1, RAID_LEVEL_RAID0, false}};
    unsigned md = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(md);
        // The md number picks the disks, two for each array: md 2 gives 'a' + 0 and 'b' + 0, so
        // sda5 and sdb5; md 3 gives sdc5 and sdd5; md 4 gives sde5 and sdf5. No partition is
        // therefore used twice in the shared fixture.
        std::string a = "/dev/sd" + std::string(1, static_cast<char>('a' + 2 * (md - 2))) + "5";
        std::string b = "/dev/sd" + std::string(1, static_cast<char>('b' + 2 * (md - 2))) + "5";
        fixture.AddPartition(a.substr(5));
        fixture.AddPartition(b.substr(5));
        List members(std::vector<std::string>{a, b});
        std::string path = "/dev/md" + std::to_string(md);
        // Filled by position: path, version, level, spares and slots come first, the member list
        // is seventh and noAssumeClean eighth. A change in the field order of RAID_CREATE_SPEC
        // would have to be followed here and in the other positional specs of these tests.
        RAID_CREATE_SPEC wanted{path.c_str(), nullptr,         c.level, 0, 2, 0,
                                members.p,    c.noAssumeClean, 0};
        ASSERT_EQ(KESTRaidCreate(&wanted), 0);
        RAID_INFO *info = nullptr;
        ASSERT_EQ(KESTRaidInfoGet(path.c_str(), &info), 1);
        // Compared with RAID_SYNC_NONE and not with one particular state, so that whichever kind
        // of sync is reported counts as syncing.
        EXPECT_EQ(info->sync.state != RAID_SYNC_NONE, c.syncing);
        KESTRaidInfoFree(info);
        md += 1;
    }
}

// Each spec is refused with -1 and QLIB_ERR_BAD_PARAMETER before a command is run. The last two
// cases mark the limits on the member count: one member with one spare leaves none for a slot, and
// three members do not fit two slots and no spare.
TEST_F(RaidCommands, RefusedSpecsRunNothing)
{
    StorageFixture fixture;
    // A well-formed list, so that the cases using it fail for the field they are named after and
    // not for their members.
    List one{"/dev/sda5"};
    List three{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"};
    const struct {
        const char *what;
        RAID_CREATE_SPEC wanted;
        // Passes a null pointer in place of the spec. The flag is needed because an empty spec in
        // the table would otherwise be handed over as a real, zeroed record.
        bool null;
    } cases[] = {
        {"no record", {}, true},
        {"no path", {nullptr, nullptr, RAID_LEVEL_RAID1, 0, 1, 0, one.p, 0, 0}, false},
        {"no members", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 1, 0, nullptr, 0, 0}, false},
        {"negative spares", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, -1, 1, 0, one.p, 0, 0}, false},
        {"no raid devices", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 0, 0, one.p, 0, 0}, false},
        {"spares as many as the members",
         {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 1, 1, 0, one.p, 0, 0},
         false},
        {"more members than slots",
         {"/dev/md2", nullptr, RAID_LEVEL_RAID5, 0, 2, 0, three.p, 0, 0},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each call; otherwise the code left by the previous case would satisfy the
        // check below even if this call set none.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        std::vector<std::string> calls = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTRaidCreate(c.null ? nullptr : &c.wanted), -1); });
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
}

// With no size in the spec, the number in the name of a /tmp/volume.N file is taken as GiB and
// given to mdadm in KiB: 100 * 1048576 is 104857600. When one member is too small for it, as with
// 80 GiB against 100, the option is dropped altogether and not lowered to fit.
TEST_F(RaidCommands, SizeFromTheHintWhenEveryMemberCanGiveIt)
{
    const struct {
        const char *what;
        // Order of creation does not count. In the last case volume.20 is written first, but
        // "volume.100" sorts before "volume.20" because '1' comes before '2', so the size is that
        // of 100.
        std::vector<const char *> hints;  // files under /tmp
        // The first disk has 160 GiB in all cases, so only the second can be the one that falls
        // short.
        uint64_t secondDisk;
        // Carries its own leading space, so it can be put between "-x0" and the first member, and
        // an empty string leaves no double space.
        const char *sizeWords;  // "" for none
    } cases[] = {
        {"members of 150 GiB", {"volume.100"}, 160 * kGiB, " -z 104857600"},
        {"one member of 80 GiB", {"volume.100"}, 85 * kGiB, ""},
        {"no hint", {}, 160 * kGiB, ""},
        {"a hint without a number", {"volume.big"}, 160 * kGiB, ""},
        {"the first in name order", {"volume.20", "volume.100"}, 160 * kGiB, " -z 104857600"},
    };
    // Both counters run on over the cases, so no array number or disk name comes back although
    // each case builds a new fixture. The first case uses md2 on sda and sdb, the second md3 on
    // sdc and sdd.
    unsigned md = 2;
    char disk = 'a';
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        for (const char *hint : c.hints) {
            // Written empty, since the number is read from the name and not from the contents.
            kest::test::WriteFile(std::string("/tmp/") + hint, "");
        }
        std::string a = std::string("sd") + disk++;
        std::string b = std::string("sd") + disk++;
        fixture.AddDisk(a, 160 * kGiB);
        fixture.AddDisk(b, c.secondDisk);
        fixture.AddPartition(a + "5");
        fixture.AddPartition(b + "5");
        List members(std::vector<std::string>{"/dev/" + a + "5", "/dev/" + b + "5"});
        std::string path = "/dev/md" + std::to_string(md++);
        RAID_CREATE_SPEC wanted{path.c_str(), nullptr, RAID_LEVEL_RAID1, 0, 2, 0, members.p, 0, 0};
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidCreate(&wanted), 0); });
        EXPECT_EQ(calls,
                  std::vector<std::string>{"/sbin/mdadm -C " + path +
                                           " -e 1.2 -amd --assume-clean -R -l1 -n2 -x0" +
                                           c.sizeWords + " /dev/" + a + "5 /dev/" + b + "5"});
        // A hint left in /tmp would still be there for the next case, and the "no hint" case needs
        // a directory without one.
        for (const char *hint : c.hints) {
            unlink((std::string("/tmp/") + hint).c_str());
        }
    }
}

// Covers the choice of command by level: the mirrors get a plain -a, the linear array needs
// --grow, and raid0 or an array that does not exist is refused with no command run. The expected
// states show that the refused calls changed nothing.
TEST_F(RaidCommands, AddingAMember)
{
    StorageFixture fixture;
    StorageArray mirror = InSyncArray(2, 1, {"sda5", "sdb5"});
    // Makes the mirror degraded while the failed member stays listed, which is why sdb5 still
    // shows up at slot 1 after the add.
    mirror.members[1].state = "faulty";
    fixture.AddArray(mirror);
    fixture.AddArray(InSyncArray(3, 1, {"sdc5", "sdd5"}));
    // Level -1 is the linear one; the plain 0 on the next array is raid0.
    fixture.AddArray(InSyncArray(4, -1, {"sde5"}));
    fixture.AddArray(InSyncArray(5, 0, {"sdf5", "sdg5"}));
    // One free partition for each case, also for the two that are refused, so that a refusal
    // cannot come from a partition that is not there.
    for (const char *spare : {"sdh5", "sdi5", "sdj5", "sdk5", "sdl5"}) {
        fixture.AddPartition(spare);
    }
    const struct {
        const char *what;
        const char *md;
        const char *partition;
        int rc;
        std::vector<std::string> calls;
        // The new member's slot tells how it was taken. In the degraded mirror it stands as a
        // spare for slot 1 and can rebuild there, in the whole mirror it has slot "none", and in
        // the linear array it is in use at once.
        const char *states;
    } cases[] = {
        {"a degraded mirror rebuilds onto it",
         "/dev/md2",
         "/dev/sdh5",
         0,
         {"/sbin/mdadm /dev/md2 -a /dev/sdh5"},
         "sda5:in_sync:0 sdb5:faulty:1 sdh5:spare:1"},
        {"a whole mirror takes a spare",
         "/dev/md3",
         "/dev/sdi5",
         0,
         {"/sbin/mdadm /dev/md3 -a /dev/sdi5"},
         "sdc5:in_sync:0 sdd5:in_sync:1 sdi5:spare:none"},
        {"a linear array grows",
         "/dev/md4",
         "/dev/sdj5",
         0,
         {"/sbin/mdadm --grow /dev/md4 -a /dev/sdj5"},
         "sde5:in_sync:0 sdj5:in_sync:1"},
        {"raid0 takes none", "/dev/md5", "/dev/sdk5", -1, {}, "sdf5:in_sync:0 sdg5:in_sync:1"},
        {"no such array", "/dev/md9", "/dev/sdl5", -1, {}, "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidAdd(c.md, c.partition), c.rc); });
        EXPECT_EQ(calls, c.calls);
        // Character 7 is the digit after "/dev/md", so this table can only hold arrays with
        // one-digit numbers.
        EXPECT_EQ(MemberStates(static_cast<unsigned>(c.md[7] - '0')), c.states);
    }
    // The hot-add's own words are kept; its superblock names the array.
    EXPECT_EQ(kest::test::ReadFile("/tmp/raid_add.log"), "mdadm: added /dev/sdi5\n");
    RAID_SUPERBLOCK sb{};
    ASSERT_EQ(KESTRaidSuperblockGet("/dev/sdh5", &sb), 1);
    EXPECT_EQ(sb.szUUID, StorageFixture::DefaultUuid(2));
}

// Plants a link where the log belongs and checks three things after the add: the link's target is
// unchanged, the log is a plain file owned by root, and the link itself has been moved and not
// deleted.
TEST_F(RaidCommands, TheHotAddLogIsNeverWrittenThroughALink)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    fixture.AddPartition("sdb5");
    kest::test::WriteFile("/etc/victim", "kept\n");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/raid_add.log"), 0);
    // The link is put aside and the log written to a fresh file of root's.
    std::vector<std::string> calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTRaidAdd("/dev/md2", "/dev/sdb5"), 0); });
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(kest::test::ReadFile("/etc/victim"), "kept\n");
    struct stat st = {};
    // lstat looks at the name itself. With stat, a link still in place would be followed and its
    // target reported as a regular file, and the check below would pass wrongly.
    ASSERT_EQ(lstat("/tmp/raid_add.log", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_TRUE(kest::test::RootsOwnFileAt("/tmp/raid_add.log"));
    // The link stands aside under a name nobody could take in advance.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/raid_add.log] is not root's own file (owner 0, mode "
        "0777): put aside as [/tmp/raid_add.log.%s]"));
    // Counts the links whose name starts with "raid_add.log."; the final dot keeps the new log
    // itself out of the count.
    int aside = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/tmp")) {
        aside +=
            entry.path().filename().string().rfind("raid_add.log.", 0) == 0 && entry.is_symlink();
    }
    EXPECT_EQ(aside, 1);
}

// The cases run in order on the same two arrays and build on each other. The first takes md2 from
// 3 to 4 slots and uses up its only spare, so the last one asks for 4 + 2 = 6, is refused by the
// tool and leaves the count at 4. "By nothing" likewise finds the 3 slots that the raid1 case
// left.
TEST_F(RaidCommands, GrowingTheMemberCount)
{
    StorageFixture fixture;
    StorageArray raid5 = InSyncArray(2, 5, {"sda5", "sdb5", "sdc5"});
    // The array needs a member outside its slots to grow onto, since the call only raises the
    // count and adds no disk.
    raid5.members.push_back({"sdd5", "spare", "none"});
    fixture.AddArray(raid5);
    StorageArray raid1 = InSyncArray(3, 1, {"sde5", "sdf5"});
    raid1.members.push_back({"sdg5", "spare", "none"});
    fixture.AddArray(raid1);
    const struct {
        const char *what;
        const char *md;
        int added;
        int rc;
        // A pattern because the backup file's name ends in eight and six digits that cannot be
        // fixed in advance. The raid1 line has no backup file.
        const char *line;  // a pattern; empty: nothing run
        int designed;
        // A grow that succeeds is followed by one pause of 2; a call that is refused, by the tool
        // or before it, has none.
        std::vector<unsigned> pauses;
    } cases[] = {
        {"raid5 of 3 by 1, with its reshape backup",
         "/dev/md2",
         1,
         0,
         "/sbin/mdadm --grow /dev/md2 -n 4 --backup-file=/etc/raid/bkp_reshape/md2_[0-9]{8}_[0-9]{6}",
         4,
         {2}},
        {"raid1 of 2 by 1", "/dev/md3", 1, 0, "/sbin/mdadm --grow /dev/md3 -n 3", 3, {2}},
        {"by nothing", "/dev/md3", 0, -1, "", 3, {}},
        {"more than its spares",
         "/dev/md2",
         2,
         -1,
         "/sbin/mdadm --grow /dev/md2 -n 6 --backup-file=/etc/raid/bkp_reshape/md2_[0-9]{8}_[0-9]{6}",
         4,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Pauses().clear();
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidDevCountChange(c.md, c.added), c.rc); });
        if (c.line[0] == '\0') {
            EXPECT_TRUE(calls.empty());
        } else {
            // Asserted, since the next line reads the first entry.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_TRUE(kest::test::FullMatch(calls[0], c.line)) << calls[0];
        }
        EXPECT_EQ(Pauses(), c.pauses);
        RAID_INFO *info = nullptr;
        ASSERT_EQ(KESTRaidInfoGet(c.md, &info), 1);
        EXPECT_EQ(info->designedDisks, c.designed);
        KESTRaidInfoFree(info);
    }
    struct stat st;
    EXPECT_EQ(stat("/etc/raid/bkp_reshape", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// With failFirst set the member is faulted, its state is checked until it has left use, and only
// then is it removed; without it the removal is tried at once. When the fault is refused, killed
// or has no effect, the -r command must not appear in the list.
TEST_F(RaidCommands, RemovingAMemberOnlyOnceItLeftUse)
{
    const struct {
        const char *what;
        const char *md;
        const char *partition;
        int failFirst;
        // Each pair names the mdadm option a fate applies to and how that command ends, as exit
        // code and signal. {0, 0} on -f reports success but leaves the member in sync, {1, 0} is a
        // refusal, and {0, SIGKILL} an end by signal.
        std::vector<std::pair<const char *, StandInFate>> fates;
        int rc;
        std::vector<std::string> calls;
        // Waits fall between checks, so six checks that still find the member in use give five
        // pauses of 1. A member that is out of use at the first check costs none.
        std::vector<unsigned> pauses;
        // Read from md2 in all cases, including the one that passes "/dev/md", where it shows that
        // the real array was left alone.
        const char *states;
    } cases[] = {
        {"faulted, then removed",
         "/dev/md2",
         "/dev/sdb5",
         1,
         {},
         0,
         {"/sbin/mdadm /dev/md2 -f /dev/sdb5", "/sbin/mdadm /dev/md2 -r /dev/sdb5"},
         {},
         "sda5:in_sync:0 sdc5:spare:none"},
        {"still in sync after six checks",
         "/dev/md2",
         "/dev/sdb5",
         1,
         {{"-f", {0, 0}}},
         -1,
         {"/sbin/mdadm /dev/md2 -f /dev/sdb5"},
         {1, 1, 1, 1, 1},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
        {"the fault refused",
         "/dev/md2",
         "/dev/sdb5",
         1,
         {{"-f", {1, 0}}},
         -1,
         {"/sbin/mdadm /dev/md2 -f /dev/sdb5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
        {"the fault killed",
         "/dev/md2",
         "/dev/sdb5",
         1,
         {{"-f", {0, SIGKILL}}},
         -1,
         {"/sbin/mdadm /dev/md2 -f /dev/sdb5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
        {"members that cannot be listed",
         "/dev/md",
         "/dev/sdb5",
         1,
         {{"-f", {0, 0}}},
         -1,
         {"/sbin/mdadm /dev/md -f /dev/sdb5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
        {"a spare needs no fault",
         "/dev/md2",
         "/dev/sdc5",
         0,
         {},
         0,
         {"/sbin/mdadm /dev/md2 -r /dev/sdc5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1"},
        {"an active member is not let go",
         "/dev/md2",
         "/dev/sdb5",
         0,
         {},
         -1,
         {"/sbin/mdadm /dev/md2 -r /dev/sdb5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
        {"removal killed",
         "/dev/md2",
         "/dev/sdc5",
         0,
         {{"-r", {0, SIGTERM}}},
         -1,
         {"/sbin/mdadm /dev/md2 -r /dev/sdc5"},
         {},
         "sda5:in_sync:0 sdb5:in_sync:1 sdc5:spare:none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case because a successful removal changes the array the next case
        // starts from.
        StorageFixture fixture;
        StorageArray mirror = InSyncArray(2, 1, {"sda5", "sdb5"});
        mirror.members.push_back({"sdc5", "spare", "none"});
        fixture.AddArray(mirror);
        for (const auto &fate : c.fates) {
            kest::test::SetStorageFate("mdadm", fate.first, fate.second);
        }
        Pauses().clear();
        std::vector<std::string> calls = StandInCallsDuring(
            [&] { EXPECT_EQ(KESTRaidRemoveDisk(c.md, c.partition, c.failFirst), c.rc); });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Pauses(), c.pauses);
        EXPECT_EQ(MemberStates(2), c.states);
        // Fates stay set until cleared; one left over would change how the next case's -f or -r
        // ends.
        kest::test::ClearStorageFates();
    }
}

// Runs a simulated sync to its end and checks the verdict on the members left behind, together
// with the number of polls it took to reach it.
TEST_F(RaidCommands, RebuildWaitJudgesWhereTheSyncEnds)
{
    using Members = std::vector<mdsim::Member>;
    const Members whole = {
        {"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "in_sync", "2"}};
    const Members degraded = {
        {"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "faulty", "2"}};
    // The sync is over but the rebuilt member has not taken its slot yet. The
    // poll that first finds the sync over still sees the members of before
    // (they change as the sync ends), so every wait has one such poll more.
    const Members settling = {
        {"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "spare", "2"}};
    const struct {
        const char *what;
        Members end;
        // A set of accepted end states, joined with |. With 0 the end is not judged, so the same
        // degraded array gives 0 there and -1 when only RAID_STATUS_NORMAL is accepted.
        int mask;
        int rc;
        // Three polls see the steps of the sync and one more sees it over, which makes 4. For a
        // slot not yet taken, six polls follow the three steps and the wait then gives up, which
        // makes 9.
        size_t pauses;
    } cases[] = {
        {"ends normal, normal accepted", whole, RAID_STATUS_NORMAL, 0, 4},
        {"ends degraded, normal wanted", degraded, RAID_STATUS_NORMAL, -1, 4},
        {"ends degraded, any end accepted", degraded, 0, 0, 4},
        {"ends degraded, degraded accepted", degraded, RAID_STATUS_NORMAL | RAID_STATUS_DEGRADED, 0,
         4},
        {"six more polls for a slot not taken", settling, RAID_STATUS_NORMAL, -1, 3 + 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        StorageArray raid5 = InSyncArray(2, 5, {"sda5", "sdb5", "sdc5"});
        // The third member starts as a spare in slot 2, the one being rebuilt, so that the end
        // members decide whether it came into use.
        raid5.members[2].state = "spare";
        fixture.AddArray(raid5);
        mdsim::Array array;
        ASSERT_EQ(mdsim::Load(2, array), 0);
        // Done and total for each poll in turn. When the list is used up the sync is over and
        // endMembers take the place of the current ones, so adding a step here adds one pause to
        // each case.
        array.steps = {{0, 1000}, {400, 1000}, {800, 1000}};
        array.endMembers = c.end;
        ASSERT_EQ(mdsim::Save(array), 0);
        Pauses().clear();
        EXPECT_EQ(KESTRaidRebuildWait("/dev/md2", c.mask), c.rc);
        // The round brackets matter: they make a list of c.pauses entries of 30, where braces
        // would make a list of two numbers.
        EXPECT_EQ(Pauses(), std::vector<unsigned>(c.pauses, 30));
    }
}

TEST_F(RaidCommands, RebuildWaitGivesUpOnAnArrayItCannotRead)
{
    StorageFixture fixture;
    // No md7 was made in this fixture, so each read of it fails.
    EXPECT_EQ(KESTRaidRebuildWait("/dev/md7", RAID_STATUS_NORMAL), -1);
    // Six tries have five waits between them, which agrees with the retry=6 in the log below.
    // Pauses() is not cleared in this test, so the comparison relies on the list being empty when
    // the test starts.
    EXPECT_EQ(Pauses(), std::vector<unsigned>(5, 30));
    EXPECT_TRUE(SyslogMatches(LOG_ERR,
                              "^raid_rebuild_wait.cpp:[0-9]+ Failed to get /dev/md7 info, "
                              "error=\\[0x[0-9A-F]+\\], return=-?[0-9]+, retry=6"));
    EXPECT_EQ(KESTRaidRebuildWait(nullptr, 0), -1);
}

// The return value is 0 in all three cases, even when mdadm finds nothing to assemble, so only
// KESTRaidIsDetected tells whether the array runs. The order counts: the first case must leave md2
// stopped, the second starts it, and the third finds it running.
TEST_F(RaidCommands, AssemblingFromTheMembers)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    fixture.AddPartition("sdc5");
    // Stopping leaves the superblocks on sda5 and sdb5, and these are what the array is later
    // assembled from.
    ASSERT_EQ(KESTRaidStop("/dev/md2"), 0);
    ASSERT_EQ(KESTRaidIsDetected("/dev/md2"), 0);
    // Kept in a variable because the spec below holds a pointer into it.
    const std::string uuid = StorageFixture::DefaultUuid(2);
    List both{"/dev/sda5", "/dev/sdb5"};
    List bare{"/dev/sdc5"};
    const struct {
        const char *what;
        RAID_ASSEMBLE_SPEC wanted;
        std::vector<std::string> calls;
        int detected;
    } cases[] = {
        {"members without a superblock: logged, answered 0",
         {"/dev/md2", nullptr, 0, bare.p},
         {"/sbin/mdadm /dev/md2 -A --run /dev/sdc5"},
         0},
        {"by uuid",
         {"/dev/md2", uuid.c_str(), 0, both.p},
         {"/sbin/mdadm /dev/md2 -A -u " + uuid + " --run /dev/sda5 /dev/sdb5"},
         1},
        {"forced, already running",
         {"/dev/md2", "", 1, both.p},
         {"/sbin/mdadm /dev/md2 -A -f --run /dev/sda5 /dev/sdb5"},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidAssemble(&c.wanted), 0); });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), c.detected);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "raid_assemble.cpp:%d Failed to do '/sbin/mdadm /dev/md2 -A --run /dev/sdc5 > /dev/null 2>&1'"));
    EXPECT_EQ(MemberStates(2), "sda5:in_sync:0 sdb5:in_sync:1");

    // A list with no members is refused before a command is run, unlike the list above whose
    // member exists but has no superblock.
    List none;
    RAID_ASSEMBLE_SPEC refused{"/dev/md2", nullptr, 0, none.p};
    EXPECT_TRUE(StandInCallsDuring([&] { EXPECT_EQ(KESTRaidAssemble(&refused), -1); }).empty());
    EXPECT_EQ(KESTRaidAssemble(nullptr), -1);
}

// The command names the members in the order of the record, while their slots come from the
// superblocks: sdc5 is listed first and still returns to slot 2.
TEST_F(RaidCommands, AssemblingFromARecord)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(3, 5, {"sda5", "sdb5", "sdc5"}));
    ASSERT_EQ(KESTRaidStop("/dev/md3"), 0);
    RAID_INFO *info = kest::test::Array("/dev/md3", RAID_LEVEL_RAID5,
                                        {{"/dev/sdc5", RAID_DISK_NORMAL},
                                         {"/dev/sda5", RAID_DISK_NORMAL},
                                         {"/dev/sdb5", RAID_DISK_NORMAL}});
    std::vector<std::string> calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTRaidAssembleByInfo(info), 0); });
    EXPECT_EQ(calls, std::vector<std::string>{
                         "/sbin/mdadm /dev/md3 -A --run /dev/sdc5 /dev/sda5 /dev/sdb5"});
    EXPECT_EQ(MemberStates(3), "sdc5:in_sync:2 sda5:in_sync:0 sdb5:in_sync:1");
    KESTRaidInfoFree(info);
}

// Each case rests on the one before: sda5 cannot be zeroed while md2 runs, the first stop releases
// it, the second stop has nothing left to stop, and only then does the same zeroing succeed.
TEST_F(RaidCommands, StopAndZero)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
    fixture.AddPartition("sdc5");
    const struct {
        const char *what;
        // Both functions take one path and return an int, so a single table can mix them and fix
        // their order.
        int (*call)(const char *);
        const char *path;
        int rc;
        const char *line;
    } cases[] = {
        {"a running member keeps its superblock", KESTRaidZeroSuperblock, "/dev/sda5", -1,
         "/sbin/mdadm --zero-superblock /dev/sda5"},
        {"stopped", KESTRaidStop, "/dev/md2", 0, "/sbin/mdadm -S /dev/md2"},
        {"stopped twice", KESTRaidStop, "/dev/md2", -1, "/sbin/mdadm -S /dev/md2"},
        {"then zeroed", KESTRaidZeroSuperblock, "/dev/sda5", 0,
         "/sbin/mdadm --zero-superblock /dev/sda5"},
        {"nothing to zero", KESTRaidZeroSuperblock, "/dev/sdc5", -1,
         "/sbin/mdadm --zero-superblock /dev/sdc5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(c.call(c.path), c.rc); });
        EXPECT_EQ(calls, std::vector<std::string>{c.line});
    }
    EXPECT_FALSE(HasSuperblock("/dev/sda5"));
    // sdb5 was in the same array but was not zeroed itself, so stopping alone does not clear a
    // superblock.
    EXPECT_TRUE(HasSuperblock("/dev/sdb5"));
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "raid_stop.cpp:%d Failed to mdadm stop '/dev/md2'"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "raid_zero_superblock.cpp:%d Failed to zero RAID superblock '/dev/sdc5'"));
}

// Checks both outcomes of a removal, and that a neighbouring array is untouched. The array is
// stopped in either case; a partition that cannot be zeroed only changes the result to -1 and ends
// the scan.
TEST_F(RaidCommands, RemovingAnArrayLeavesNoSuperblockOfIt)
{
    const struct {
        const char *what;
        bool zeroFails;
        int rc;
    } cases[] = {{"every superblock zeroed", false, 0}, {"one left behind", true, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        fixture.AddArray(InSyncArray(2, 5, {"sda5", "sdb5", "sdc5"}));
        // Shares the disk sda with md2 but on another partition, so the checks at the end show
        // that zeroing goes by partition and not by disk.
        fixture.AddArray(InSyncArray(3, 1, {"sda3", "sdd3"}));
        if (c.zeroFails) {
            // Fails for sdb5 alone, the middle member, so that one partition before it is zeroed
            // and one after it is not reached.
            kest::test::SetStorageFate("mdadm", "--zero-superblock /dev/sdb5", {2, 0});
        }
        RAID_INFO *info = nullptr;
        // Taken while the array still runs, since KESTRaidRemove works from this record.
        ASSERT_EQ(KESTRaidInfoGet("/dev/md2", &info), 1);
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidRemove(info), c.rc); });
        KESTRaidInfoFree(info);
        std::vector<std::string> zeroed;
        for (const std::string &call : calls) {
            if (call.rfind("/sbin/mdadm --zero-superblock ", 0) == 0) {
                // The prefix "/sbin/mdadm --zero-superblock " is 30 characters long, so the
                // partition's path is what remains.
                zeroed.push_back(call.substr(30));
            }
        }
        // Stopped first; the scan stops at the one it could not zero.
        EXPECT_EQ(calls[1], "/sbin/mdadm -S /dev/md2");
        std::vector<std::string> expected = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"};
        if (c.zeroFails) {
            // Takes out sdc5 only. The failed attempt on sdb5 was still run and so is still in the
            // list.
            expected.pop_back();
        }
        EXPECT_EQ(zeroed, expected);
        EXPECT_EQ(KESTRaidIsDetected("/dev/md2"), 0);
        EXPECT_FALSE(HasSuperblock("/dev/sda5"));
        EXPECT_EQ(HasSuperblock("/dev/sdb5"), c.zeroFails);
        EXPECT_EQ(HasSuperblock("/dev/sdc5"), c.zeroFails);
        EXPECT_TRUE(HasSuperblock("/dev/sda3"));
        EXPECT_TRUE(HasSuperblock("/dev/sdd3"));
        EXPECT_EQ(KESTRaidIsDetected("/dev/md3"), 1);
    }
}

// The switch is set through the array's auto_remap file in sysfs, so no command may be recorded.
// Any nonzero value is stored as "1", as the 7 shows.
TEST_F(RaidCommands, TheRemapSwitchIsWrittenDirectly)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(2, 1, {"sda5"}));
    const struct {
        const char *md;
        int on;
        int rc;
        const char *remap;
    } cases[] = {{"/dev/md2", 7, 0, "1"},
                 {"/dev/md2", 0, 0, "0"},
                 {"/dev/sda", 1, -1, "0"},
                 {"/dev/md9", 1, -1, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.md) + " " + std::to_string(c.on));
        EXPECT_TRUE(StandInCallsDuring([&] {
                        EXPECT_EQ(KESTRaidBadSectorRemap(c.md, c.on), c.rc);
                    }).empty());
        mdsim::Array array;
        // Reads md2 in all cases. For the two refused paths it must still hold the "0" that the
        // second case wrote.
        ASSERT_EQ(mdsim::Load(2, array), 0);
        EXPECT_EQ(array.autoRemap, c.remap);
    }
    EXPECT_TRUE(
        SyslogMatches(LOG_ERR, "^raid_bad_sector_remap.cpp:[0-9]+ invalide path /dev/sda, errno="));
    // Error 2 is ENOENT: md9 was not made, so it has no auto_remap file to open.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "raid_bad_sector_remap.cpp:%d failed to echo 1 > /sys/block/md9/md/auto_remap, errno=0x2"));
}

// The disk's first partition joins md0 and its second md1. The second step depends on the swap
// list: without a list it is done, with one it is done only if the disk is in it. For sdb that is
// the entry "2"; a list holding just "1" leaves md1 out.
TEST_F(RaidCommands, SystemDisksJoinTheSystemArrays)
{
    const struct {
        const char *what;
        const char *swapList;  // "": no list known
        std::vector<std::string> calls;
    } cases[] = {
        {"no swap list: both",
         "",
         {"/sbin/mdadm /dev/md0 -a /dev/sdb1", "/sbin/mdadm /dev/md1 -a /dev/sdb2"}},
        {"listed for swap",
         "2",
         {"/sbin/mdadm /dev/md0 -a /dev/sdb1", "/sbin/mdadm /dev/md1 -a /dev/sdb2"}},
        {"not listed", "1", {"/sbin/mdadm /dev/md0 -a /dev/sdb1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StorageFixture fixture;
        fixture.AddArray(InSyncArray(0, 1, {"sda1"}));
        fixture.AddArray(InSyncArray(1, 1, {"sda2"}));
        fixture.AddPartition("sdb1");
        fixture.AddPartition("sdb2");
        kest::test::WriteSettings("/etc/kestinfo.conf", {{"hostname", "kest"}});
        // The test does not remove this file itself, so the case that needs no list stands first.
        if (c.swapList[0] != '\0') {
            kest::test::WriteFile("/tmp/swap_disks", c.swapList);
        }
        std::vector<std::string> calls =
            StandInCallsDuring([&] { EXPECT_EQ(KESTRaidSystemAdd("/dev/sdb"), 0); });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(RaidCommands, ASystemDiskTheArrayRefuses)
{
    StorageFixture fixture;
    fixture.AddArray(InSyncArray(0, 1, {"sda1"}));
    fixture.AddPartition("sdb1");
    // Applies to the mdadm line that names /dev/md0 and makes it exit with 1, so the refusal comes
    // from the tool and must reach the caller as -1.
    kest::test::SetStorageFate("mdadm", "/dev/md0", {1, 0});
    std::vector<std::string> calls =
        StandInCallsDuring([&] { EXPECT_EQ(KESTRaidSystemAdd("/dev/sdb"), -1); });
    EXPECT_EQ(calls, std::vector<std::string>{"/sbin/mdadm /dev/md0 -a /dev/sdb1"});
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "raid_system_add.cpp:%d Failed to add /dev/sdb into /dev/md0"));
}

// The marker is a file in the root directory named after the array. Removing one that is already
// gone also gives 0, so the call can be repeated; a path with no name in it, such as "///", gives
// -1.
TEST_F(RaidCommands, DataScrubbingMarkers)
{
    kest::test::WriteFile("/.scrubbing.md2", "");
    EXPECT_EQ(KESTRaidRemoveDataScrubbing("/dev/md2"), 0);
    EXPECT_FALSE(kest::test::Exists("/.scrubbing.md2"));
    EXPECT_EQ(KESTRaidRemoveDataScrubbing("/dev/md2"), 0);
    EXPECT_EQ(KESTRaidRemoveDataScrubbing("///"), -1);
}

}  // namespace
