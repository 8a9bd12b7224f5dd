// The space record: lists, the filter, the unusable test, the space uuid and
// the state folder.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "disks/sandboxed/shared_name_sweep.h"
#include "kest_space.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

namespace {

// Hand-built records are run through the space functions, and the results, shared reference counts
// and logged lines are checked. The two builders make records, and the fixture struct links six of
// them into one list that several tests walk or take apart. Its records share one group and one
// RAID list through reference counts set by hand, so the order of unlinking, freeing and pushing
// back matters. The uuid test also sets up an array and a volume group to answer lookups. The
// folder tests work on the real path /tmp/space, and need the right to change owners and remount
// /tmp.
RAID_INFO *Raid(const char *path, std::vector<const char *> members, const char *uuid = "")
{
    RAID_INFO *info = KESTRaidInfoAlloc();
    snprintf(info->szDevPath, sizeof info->szDevPath, "%s", path);
    snprintf(info->szUUID, sizeof info->szUUID, "%s", uuid);
    for (const char *member : members) {
        RAID_DISK_INFO *disk = KESTRaidDiskListAlloc();
        snprintf(disk->szDevPath, sizeof disk->szDevPath, "%s", member);
        disk->status = RAID_DISK_NORMAL;
        KESTRaidDiskListPush(&info->pDiskList, disk);
    }
    return info;
}

// Builds an idle record with no group and no RAID list; a caller that wants them attaches them
// afterwards. A space outside any pool is given its own device path as pool path too, as vol2 is
// with /dev/md3. The type goes in unchecked, which is how a record of type 32 can be made.
SPACE_INFO *Space(int type, int deviceType, const char *dev, const char *path, const char *pool)
{
    SPACE_INFO *space = KESTSpaceInfoAlloc();
    space->spaceType = type;
    space->deviceType = deviceType;
    snprintf(space->szDevPath, sizeof space->szDevPath, "%s", dev);
    snprintf(space->szSpacePath, sizeof space->szSpacePath, "%s", path);
    snprintf(space->szPoolPath, sizeof space->szPoolPath, "%s", pool);
    space->status.state = SPACE_STATE_IDLE;
    return space;
}

// A pool (/dev/vg1 on md2) with a volume and a LUN, which share its group,
// the volume also its RAID list; a custom RAID volume on md3; a single-disk
// volume; a record of a type that does not exist.
struct Spaces {
    // The list owns the records. The pointers below only borrow them, so a record that a test
    // unlinks and frees leaves its pointer dangling.
    SPACE_INFO *list = nullptr;
    SPACE_INFO *pool, *vol1, *lun, *vol2, *vol3, *bad;
    LVM_VG_INFO *vg;
    RAID_LIST *md2;

    Spaces()
    {
        vg = KESTLvmVgInfoAlloc();
        snprintf(vg->szName, sizeof vg->szName, "vg1");
        snprintf(vg->szPath, sizeof vg->szPath, "/dev/vg1");
        snprintf(vg->szUUID, sizeof vg->szUUID, "vg1-uuid");
        // Plain pointer assignment counts nothing, so the count is set by hand to the number of
        // records that will point at the group: pool, vol1 and lun. Adding or removing a holder
        // means changing this number, or the group is freed too early or leaked.
        vg->refCount = 3;
        md2 = nullptr;
        KESTRaidListPush(&md2, Raid("/dev/md2", {"/dev/sda5", "/dev/sdb5"}));
        // Two holders, pool and vol1. The LUN gets the group but not this list, which is why
        // filters on a RAID path or a hybrid member disk find pool and vol1 but not lun.
        md2->refCount = 2;

        pool = Space(SPACE_TYPE_POOL, SPACE_DEVICE_TYPE_HYBRID, "/dev/vg1", "/dev/vg1", "/dev/vg1");
        pool->pVgInfo = vg;
        pool->pRaidList = md2;
        vol1 = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_TYPE_HYBRID, "/dev/vg1/volume_1", "/volume1",
                     "/dev/vg1");
        vol1->pVgInfo = vg;
        vol1->pRaidList = md2;
        lun = Space(SPACE_TYPE_ISCSI, SPACE_DEVICE_TYPE_HYBRID, "/dev/vg1/iscsi_2", "iscsi_2_ref",
                    "/dev/vg1");
        lun->pVgInfo = vg;
        vol2 =
            Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_TYPE_CUSTOM, "/dev/md3", "/volume2", "/dev/md3");
        KESTRaidListPush(&vol2->pRaidList, Raid("/dev/md3", {"/dev/sdc3"}, "md3-uuid"));
        // The only record that is not idle, so the filter on the syncing state has exactly one
        // match.
        vol2->status.state = SPACE_STATE_SYNCING;
        vol3 = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_TYPE_SINGLE, "/dev/sdd3", "/volume3",
                     "/dev/sdd3");
        bad = Space(32, SPACE_DEVICE_TYPE_SINGLE, "/dev/sde3", "/volume4", "/dev/sde3");
        // Push appends at the tail, so the list keeps this order. Matching names records by
        // position and relies on it.
        for (SPACE_INFO *space : {pool, vol1, lun, vol2, vol3, bad}) {
            KESTSpaceInfoPush(&list, space);
        }
    }
    // Frees only what is still linked. A test that splits a record off must free it or push it
    // back.
    ~Spaces() { KESTSpaceInfoFree(list); }

    // Gives the names of the matching records in list order. Names come from the position, not
    // from the record, so this holds only for an untouched list: with the pool unlinked, vol1
    // would be at position 0 and be reported as "pool".
    std::vector<std::string> Matching(const SPACE_FILTER &filter) const
    {
        std::vector<std::string> names;
        const char *kNames[] = {"pool", "vol1", "lun", "vol2", "vol3", "bad"};
        int i = 0;
        for (const SPACE_INFO *space = list; space != nullptr; space = space->pNext, ++i) {
            if (KESTSpaceFilterMatch(&filter, space) == 1) {
                names.push_back(kNames[i]);
            }
        }
        return names;
    }
};

using Names = std::vector<std::string>;

// A filter with one text field set.
SPACE_FILTER With(const char *SPACE_FILTER::*field, const char *text)
{
    // Empty braces leave the other fields null, and a null field sets no condition. The filter
    // keeps the caller's text pointer, so the text must outlive it; the callers here pass
    // literals.
    SPACE_FILTER filter{};
    filter.*field = text;
    return filter;
}

TEST(SpaceFilter, EverySetFieldMustMatch)
{
    Spaces spaces;
    // The filters store the addresses of these locals, not their values, so the locals must live
    // until the last match. The mask joins two type bits, letting one filter accept both volumes
    // and LUNs.
    const int volumes = SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI;
    const int pools = SPACE_TYPE_POOL;
    const int syncing = SPACE_STATE_SYNCING;
    SPACE_FILTER state{};
    state.pState = &syncing;
    SPACE_FILTER volumeTypes{};
    volumeTypes.pSpaceTypeMask = &volumes;
    SPACE_FILTER poolTypes{};
    poolTypes.pSpaceTypeMask = &pools;
    SPACE_FILTER volumesOfPool = With(&SPACE_FILTER::szPoolPath, "/dev/vg1");
    // Both conditions must hold: the pool path alone gives vol1 and lun, the mask alone gives
    // vol1, lun, vol2 and vol3, and the result is what they have in common.
    volumesOfPool.pSpaceTypeMask = &volumes;
    // Member disks may be given as a bare disk name or a full partition path. For the single-disk
    // space on /dev/sdd3 the disk is what counts, so /dev/sdd5 matches as well, while "sdda" shows
    // that a shared prefix is not enough.
    const struct {
        const char *what;
        SPACE_FILTER filter;
        Names match;
    } cases[] = {
        {"nothing set", SPACE_FILTER{}, {"pool", "vol1", "lun", "vol2", "vol3", "bad"}},
        {"a space path never names a pool", With(&SPACE_FILTER::szSpacePath, "/dev/vg1"), {}},
        {"a volume by its space path", With(&SPACE_FILTER::szSpacePath, "/volume1"), {"vol1"}},
        {"a LUN by its reference", With(&SPACE_FILTER::szSpacePath, "iscsi_2_ref"), {"lun"}},
        {"a device path", With(&SPACE_FILTER::szDevPath, "/dev/md3"), {"vol2"}},
        {"a pool path: its volumes, not the pool",
         With(&SPACE_FILTER::szPoolPath, "/dev/vg1"),
         {"vol1", "lun"}},
        {"a space in no pool carries its own device",
         With(&SPACE_FILTER::szPoolPath, "/dev/md3"),
         {}},
        {"member disk of a hybrid space",
         With(&SPACE_FILTER::szMemberDisk, "sda"),
         {"pool", "vol1"}},
        {"member partition of a custom RAID",
         With(&SPACE_FILTER::szMemberDisk, "/dev/sdc3"),
         {"vol2"}},
        {"member disk of a single-disk space", With(&SPACE_FILTER::szMemberDisk, "sdd"), {"vol3"}},
        {"the disk of a single-disk space by another partition",
         With(&SPACE_FILTER::szMemberDisk, "/dev/sdd5"),
         {"vol3"}},
        {"a disk of no space", With(&SPACE_FILTER::szMemberDisk, "sdda"), {}},
        {"a group path", With(&SPACE_FILTER::szVgPath, "/dev/vg1"), {"pool", "vol1", "lun"}},
        {"a group uuid", With(&SPACE_FILTER::szVgUUID, "vg1-uuid"), {"pool", "vol1", "lun"}},
        {"a RAID path", With(&SPACE_FILTER::szRaidPath, "/dev/md2"), {"pool", "vol1"}},
        {"a RAID of no space", With(&SPACE_FILTER::szRaidPath, "/dev/md4"), {}},
        {"a state", state, {"vol2"}},
        {"a type mask", volumeTypes, {"vol1", "lun", "vol2", "vol3"}},
        {"pools only", poolTypes, {"pool"}},
        {"volumes of a pool", volumesOfPool, {"vol1", "lun"}},
        {"comparisons are exact", With(&SPACE_FILTER::szSpacePath, "/Volume1"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spaces.Matching(c.filter), c.match);
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "space_filter_match.cpp:%d bad space type: 32"));
    SPACE_FILTER none{};
    // A missing filter matches nothing, unlike an empty one, which matches every record in the
    // list.
    EXPECT_EQ(KESTSpaceFilterMatch(nullptr, spaces.vol1), 0);
    EXPECT_EQ(KESTSpaceFilterMatch(&none, nullptr), 0);
}

TEST(SpaceList, PushSplitAndSharedRecords)
{
    Spaces spaces;
    // Unlinking the head makes the second record the head.
    SPACE_INFO *pool = KESTSpaceSplitFromList(&spaces.list, spaces.pool);
    EXPECT_EQ(pool, spaces.pool);
    EXPECT_EQ(pool->pNext, nullptr);
    EXPECT_EQ(spaces.list, spaces.vol1);
    // The pool is already unlinked, so a second split finds nothing and must leave the head alone.
    EXPECT_EQ(KESTSpaceSplitFromList(&spaces.list, pool), nullptr);
    EXPECT_EQ(spaces.list, spaces.vol1);
    EXPECT_EQ(KESTSpaceSplitFromList(nullptr, pool), nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "space_split_from_list.cpp:%d bad parameters"));

    // The pool alone gives back one reference of the group and the RAID list.
    KESTSpaceInfoFree(pool);
    // The counts go from 3 to 2 and from 2 to 1. The checks through vol1 then show that the shared
    // records outlive the pool, whose own pointer in the fixture is now dangling.
    EXPECT_EQ(spaces.vg->refCount, 2);
    EXPECT_EQ(spaces.md2->refCount, 1);
    EXPECT_STREQ(spaces.vol1->pVgInfo->szName, "vg1");
    EXPECT_STREQ(spaces.vol1->pRaidList->pInfo->szDevPath, "/dev/md2");

    // The volume from the middle, pushed back at the tail.
    SPACE_INFO *lun = KESTSpaceSplitFromList(&spaces.list, spaces.lun);
    ASSERT_EQ(lun, spaces.lun);
    // The list was vol1, lun, vol2, vol3, bad; taking out the LUN must join its two neighbours.
    // Pushing it back puts it after bad, not in its old place, and returns its ownership to the
    // list.
    EXPECT_EQ(spaces.vol1->pNext, spaces.vol2);
    EXPECT_EQ(KESTSpaceInfoPush(&spaces.list, lun), 0);
    EXPECT_EQ(spaces.bad->pNext, lun);
    EXPECT_EQ(KESTSpaceInfoPush(&spaces.list, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    // An empty list is just a null head, and the first push must set it.
    SPACE_INFO *single = nullptr;
    SPACE_INFO *record = KESTSpaceInfoAlloc();
    EXPECT_EQ(KESTSpaceInfoPush(&single, record), 0);
    EXPECT_EQ(single, record);
    KESTSpaceInfoFree(single);
    KESTSpaceInfoFree(nullptr);
    // The rest, with the last references, goes with the fixture (the
    // sanitizer catches a second free or a leak).
}

TEST(SpaceUnusable, FlagsThatStopUse)
{
    // The degraded flag alone does not stop use, but it does not excuse a crash either. The value
    // -1 has every bit set, the crashed bit included, and still counts as usable, so a plain bit
    // test would fail this row.
    const struct {
        int flags;
        int unusable;
    } cases[] = {{0, 0},
                 {SPACE_FLAG_DEGRADED, 0},
                 {SPACE_FLAG_CRASHED, 1},
                 {SPACE_FLAG_CRASHED | SPACE_FLAG_DEGRADED, 1},
                 {SPACE_FLAG_VG_ABNORMAL, 1},
                 {SPACE_FLAG_BUILDING, 1},
                 {16, 0},
                 {-1, 0}};
    SPACE_INFO space{};
    for (const auto &c : cases) {
        space.status.flags = c.flags;
        EXPECT_EQ(KESTSpaceIsUnusable(&space), c.unusable) << c.flags;
    }
    // Null gives 1, so a caller without a record is told not to use it.
    EXPECT_EQ(KESTSpaceIsUnusable(nullptr), 1);
}

TEST(SpaceUuid, ByKind)
{
    kest::test::StorageFixture fixture;
    kest::test::StorageArray md2;
    md2.number = 2;
    md2.level = 1;
    md2.members = {{"sda5", "in_sync", "0"}};
    // 1024 * 1024 KB is 1 GiB, the size of the group built on the array below, which its two
    // half-size volumes fill.
    md2.componentKB = 1024 * 1024;
    fixture.AddArray(md2);
    // The group and volume names must agree with the device paths in the records:
    // /dev/vg1/volume_1 is looked up as volume_1 in vg1. No md3 is added, so the uuid expected for
    // vol2 has to come from its own RAID record.
    fixture.AddGroup({"vg1",
                      "vg1-uuid",
                      kest::test::kGiB,
                      0,
                      4194304,
                      true,
                      {"/dev/md2"},
                      {{"volume_1", "volume-1-uuid", kest::test::kGiB / 2},
                       {"iscsi_2", "iscsi-2-uuid", kest::test::kGiB / 2}}});
    Spaces spaces;
    // Custom like vol2, but its pool path differs from its device path, so the volume's uuid is
    // expected instead of a RAID's.
    SPACE_INFO *poolOnCustom =
        Space(SPACE_TYPE_ISCSI, SPACE_DEVICE_TYPE_CUSTOM, "/dev/vg1/iscsi_2", "lun", "/dev/vg1");
    SPACE_INFO *customWithoutRaid =
        Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_TYPE_CUSTOM, "/dev/md4", "/volume4", "/dev/md4");
    SPACE_INFO *poolWithoutGroup =
        Space(SPACE_TYPE_POOL, SPACE_DEVICE_TYPE_HYBRID, "/dev/vg2", "/dev/vg2", "/dev/vg2");
    // The group exists but has no volume_9. The lookup then gives an empty string rather than
    // null, so a caller that tests only for null would take it for a uuid.
    SPACE_INFO *missingVolume = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_TYPE_HYBRID,
                                      "/dev/vg1/volume_9", "/volume9", "/dev/vg1");
    const struct {
        const char *what;
        const SPACE_INFO *space;
        const char *uuid;  // null: none
    } cases[] = {
        {"single disk: its device", spaces.vol3, "/dev/sdd3"},
        {"hybrid: the volume's, from lvs", spaces.vol1, "volume-1-uuid"},
        {"hybrid LUN", spaces.lun, "iscsi-2-uuid"},
        {"custom RAID of its own: the first RAID's", spaces.vol2, "md3-uuid"},
        {"custom RAID in a pool: the volume's", poolOnCustom, "iscsi-2-uuid"},
        {"custom RAID without RAIDs", customWithoutRaid, nullptr},
        {"pool: its group's", spaces.pool, "vg1-uuid"},
        {"pool without group", poolWithoutGroup, nullptr},
        {"a volume lvs does not know", missingVolume, ""},
        {"no such type", spaces.bad, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The returned string belongs to the caller, hence the free at the end of each round,
        // which is harmless when the result is null.
        char *uuid = KESTSpaceUUIDGet(c.space);
        if (c.uuid == nullptr) {
            EXPECT_EQ(uuid, nullptr);
        } else {
            ASSERT_NE(uuid, nullptr);
            EXPECT_STREQ(uuid, c.uuid);
        }
        free(uuid);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "space_uuid_get.cpp:%d Unknown space type: [/dev/sde3]/[32]"));
    EXPECT_EQ(KESTSpaceUUIDGet(nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // These four were never pushed onto the fixture's list, so its destructor does not reach them.
    for (SPACE_INFO *space : {poolOnCustom, customWithoutRaid, poolWithoutGroup, missingVolume}) {
        KESTSpaceInfoFree(space);
    }
}

TEST(SpaceTmpFolder, MadeWhateverTheUmask)
{
    // Under this umask a plain mkdir with 0755 would give 0700, so the 0755 expected below shows
    // that the caller's mask does not decide the mode.
    mode_t caller = umask(077);
    EXPECT_EQ(KESTSpaceTmpFolderCreate(), 0);
    struct stat st;
    ASSERT_EQ(lstat("/tmp/space", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // umask can only be read by setting it: the call returns the previous mask, and passing the
    // same value again leaves it as it was.
    EXPECT_EQ(umask(077), 077u) << "the caller's umask comes back";
    EXPECT_EQ(KESTSpaceTmpFolderCreate(), 0) << "already there";
    // The mask belongs to the whole process, so later tests would inherit 077 without this.
    umask(caller);
}

// Whatever stood at the name, apart from root's own folder, is exchanged out
// for a fresh folder and kept aside as it was, never used nor followed.
TEST(SpaceTmpFolder, ANonFolderInTheWayIsPutAsideForAFreshFolder)
{
    const struct {
        const char *what;
        void (*make)();
    } cases[] = {
        {"a link to a folder", [] { ASSERT_EQ(symlink("/tmp/target", "/tmp/space"), 0); }},
        {"a file", [] { kest::test::WriteFile("/tmp/space", "a plain file"); }},
    };
    // The link needs a real folder to point to. If the call followed it and wrote there, the
    // emptiness check on the target would show it.
    ASSERT_EQ(mkdir("/tmp/target", 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The round before leaves a fresh folder at the name, which would make the next symlink or
        // write fail.
        kest::test::ClearName("/tmp/space");
        c.make();
        EXPECT_EQ(KESTSpaceTmpFolderCreate(), 0);
        kest::test::ExpectFreshFolder("/tmp/space", 0755);
        EXPECT_TRUE(std::filesystem::is_empty("/tmp/target"));
        EXPECT_EQ(kest::test::RootLeftovers("/tmp/space"), std::vector<std::string>{});
    }
    // The link stays aside; root's own old file goes.
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "shared_install.cpp:%d [/tmp/space] is not root's own file "
                                       "(owner 0, mode 0777): put aside as [/tmp/space.%s]"));
}

// Where no fresh folder can be made, nothing that stands at the name is used
// or moved: the call fails with its line.
TEST(SpaceTmpFolder, FailsWhenNoFolderCanBeMade)
{
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "a file in the way" : "nothing there");
        kest::test::ClearName("/tmp/space");
        if (file) {
            kest::test::WriteFile("/tmp/space", "a plain file");
        }
        // The file has to be planted before this, as nothing can be written once /tmp is
        // read-only.
        kest::test::RemountVolume("/tmp", true);
        // A failed EXPECT lets the test go on, so the remount below still runs; an ASSERT here
        // would leave /tmp read-only for later tests.
        EXPECT_EQ(KESTSpaceTmpFolderCreate(), -1);
        kest::test::RemountVolume("/tmp", false);
        EXPECT_TRUE(
            kest::test::SyslogLike(LOG_ERR,
                                   "space_tmp_folder_create.cpp:%d Failed to mkdir : /tmp/space , "
                                   "errno=Read-only file system"));
        // Checks both rounds at once: nothing may appear where nothing stood, and the planted file
        // must still be there.
        EXPECT_EQ(kest::test::Exists("/tmp/space"), file);
        if (file) {
            EXPECT_EQ(kest::test::ReadFile("/tmp/space"), "a plain file");
        }
    }
}

TEST(SpaceTmpFolder, AFolderRootDoesNotHoldAloneIsPutAsideForAFreshOne)
{
    // Each row breaks one condition for keeping the folder: the first its owner, the other two
    // write access for others or for the group. Ownership by root is not enough by itself.
    const struct {
        const char *what;
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"another user's", 65534, 0755},
        {"root's, open to all", 0, 0777},
        {"root's, open to its group", 0, 0775},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::ClearName("/tmp/space");
        ASSERT_EQ(mkdir("/tmp/space", 0700), 0);
        kest::test::WriteFile("/tmp/space/inside", "laid by another");
        ASSERT_EQ(chown("/tmp/space", c.owner, 0), 0);
        // The mode is set explicitly because mkdir's is cut by the umask, and it comes after chown
        // so that the change of owner cannot alter it.
        ASSERT_EQ(chmod("/tmp/space", c.mode), 0);
        EXPECT_EQ(KESTSpaceTmpFolderCreate(), 0);
        kest::test::ExpectFreshFolder("/tmp/space", 0755);
    }
    // Root's own folder stays, with what it holds; only its mode is mended.
    kest::test::ClearName("/tmp/space");
    // Owned by root and closed to everyone else, so it passes as root's own although its mode is
    // not the wanted one. The same folder must go from 0700 to 0755 with the file inside
    // unchanged, where the cases above expect a new folder.
    ASSERT_EQ(mkdir("/tmp/space", 0700), 0);
    kest::test::WriteFile("/tmp/space/space_mapping.xml", "<spaces/>");
    EXPECT_EQ(KESTSpaceTmpFolderCreate(), 0);
    EXPECT_EQ(kest::test::ReadFile("/tmp/space/space_mapping.xml"), "<spaces/>");
    struct stat st = {};
    ASSERT_EQ(lstat("/tmp/space", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

}  // namespace
