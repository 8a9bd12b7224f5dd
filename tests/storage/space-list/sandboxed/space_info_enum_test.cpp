// The space list: the map joined with the running arrays and groups, the
// builds and the layers; the lookups of one space and of space-meta records.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kest_space_list.h"
#include "plat_md_sim.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// The map record of md4, the reference of its cache space and the line in the layer status file
// all carry this uuid, which is what joins the three.
const std::string kMd4Uuid = StorageFixture::DefaultUuid(4);

// A space as the tests compare it: type, device, space path, state, flags,
// task and the arrays.
std::string Summary(const SPACE_INFO *space)
{
    // Stays empty when there are no arrays; otherwise the device paths are joined by commas in
    // list order.
    std::string raids;
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
        raids += (raids.empty() ? "" : ",") + std::string(node->pInfo->szDevPath);
    }
    return std::to_string(space->spaceType) + " " + space->szDevPath + " [" + space->szSpacePath +
           "] state=" + std::to_string(space->status.state) +
           " flags=" + std::to_string(space->status.flags) +
           " task=" + std::to_string(space->status.task) + " raids=" + raids;
}

// Runs one enumeration and keeps its result, the list and a text line per space, then frees the
// list when it goes out of scope. Pointers taken from At() are valid only as long as the object
// lives.
struct Listed {
    int rc = -2;
    SPACE_INFO *list = nullptr;
    std::vector<std::string> lines;

    explicit Listed(const SPACE_FILTER &filter)
    {
        // The filter is used only during construction, so a temporary such as SPACE_FILTER{} may
        // be passed.
        rc = KESTSpaceInfoEnum(&filter, &list);
        for (const SPACE_INFO *space = list; space != nullptr; space = space->pNext) {
            lines.push_back(Summary(space));
        }
        // A result of 0 or more is the number of spaces and has to match the nodes in the list; a
        // negative one is a failure.
        if (rc >= 0) {
            EXPECT_EQ(rc, static_cast<int>(lines.size()));
        }
    }
    ~Listed() { KESTSpaceInfoFree(list); }
    const SPACE_INFO *At(size_t i) const
    {
        const SPACE_INFO *space = list;
        // Counts from 0. An index past the end gives null, so callers check the count before they
        // use the result.
        while (space != nullptr && i-- > 0) {
            space = space->pNext;
        }
        return space;
    }
};

SPACE_FILTER OfTypes(const int &mask)
{
    SPACE_FILTER filter{};
    // The filter keeps the address of the mask, not its value, so the caller's int has to live
    // until the enumeration is done.
    filter.pSpaceTypeMask = &mask;
    return filter;
}

using Lines = std::vector<std::string>;

// A pool /dev/vg1 on md2 (running) and md3 (stopped) with volume_1,
// volume_2 and iscsi_1; /volume3 on md4 with an SSD-cache layer, whose cache
// space is md5; a live create of /volume4.
class SpaceEnum : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Build files of an earlier test would otherwise turn up as extra spaces.
        std::filesystem::remove_all("/tmp/space");
        fixture_.AddArray(InSyncArray(2, 1, {"sda5", "sdb5"}));
        StorageArray md3 = InSyncArray(3, 1, {"sdc5"});
        // md3 stays in the map but does not run, so the pool's expected lines name /dev/md2 alone.
        md3.running = false;
        fixture_.AddArray(md3);
        fixture_.AddArray(InSyncArray(4, 1, {"sdd3", "sde3"}));
        fixture_.AddArray(InSyncArray(5, 1, {"sdf3"}));
        // Sizes, uuid and extent size agree with the lvm record written below: 8 * kGiB is
        // 8589934592 and kGiB is 1073741824. The sizes of the volumes and the LUN are given here
        // and not in the map.
        fixture_.AddGroup({"vg1",
                           "vg1-uuid",
                           8 * kGiB,
                           kGiB,
                           4194304,
                           true,
                           {"/dev/md2"},
                           {{"volume_1", "lv1-uuid", 3 * kGiB},
                            {"volume_2", "lv2-uuid", 2 * kGiB},
                            {"iscsi_1", "lun-uuid", kGiB}}});
        // Three space records give six listed spaces: the pool record alone gives two volumes, a
        // LUN and the pool itself. The cache names the array it serves by uuid in its reference,
        // not by device path.
        WriteFile(
            SPACE_MAP_FILE,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n"
            "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
            "<lvm path=\"/dev/vg1\" uuid=\"vg1-uuid\" designed_pv_counts=\"2\" "
            "status=\"normal\" total_size=\"8589934592\" free_size=\"1073741824\" "
            "pe_size=\"4194304\"><raids>"
            "<raid path=\"/dev/md2\" uuid=\"" +
                StorageFixture::DefaultUuid(2) +
                "\" level=\"raid1\" version=\"1.2\"></raid>"
                "<raid path=\"/dev/md3\" uuid=\"" +
                StorageFixture::DefaultUuid(3) +
                "\" level=\"raid1\" version=\"1.2\"></raid>"
                "</raids></lvm></device><reference><volumes>"
                "<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"></volume>"
                "<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\"></volume>"
                "</volumes><iscsitrgs>"
                "<iscsitrg path=\"iSCSI_1\" dev_path=\"/dev/vg1/iscsi_1\"></iscsitrg>"
                "</iscsitrgs></reference></space>\n"
                "<space path=\"/dev/md4\" reference=\"/volume3\" ><device>"
                "<raid path=\"/dev/md4\" uuid=\"" +
                kMd4Uuid +
                "\" level=\"raid1\" version=\"1.2\"></raid></device><reference>"
                "<volume path=\"/volume3\" dev_path=\"/dev/md4\"></volume></reference></space>\n"
                "<space path=\"/dev/md5\" reference=\"@ssd_cache:" +
                kMd4Uuid +
                "\" ><device>"
                "<raid path=\"/dev/md5\" uuid=\"" +
                StorageFixture::DefaultUuid(5) +
                "\" level=\"raid1\" version=\"1.2\"></raid></device></space>\n"
                "</spaces>\n");
        // The line is keyed by the uuid of md4. The FCACHE device in it is what the tests expect
        // as the top layer of /volume3.
        WriteFile("/tmp/vspace_layer.status",
                  kMd4Uuid +
                      "=\"SPACE:/dev/md4,FCACHE:/dev/mapper/cachedev_1,REFERENCE:/volume3\"\n");
        // /volume4 has no record in the map, so this build file is the one source for it.
        // raid_level=2 is read back as RAID1, and the two disks as a designed count of 2.
        Build(
            1,
            "path=/volume4\nspace_type=1\ndevice_type=2\nbuild_task=1\nstep=8\n"
            "pool_path=/dev/md6\nbuilding_devices=/dev/md6\ndisks=/dev/sdg3,/dev/sdh3\nraid_level=2\n");
    }

    // A build file of this process.
    static void Build(int number, const std::string &keys)
    {
        // The pid of the running test keeps the build live, as the file of a dead process would be
        // deleted. SetUp uses number 1, so tests add theirs as number 2.
        WriteFile("/tmp/space/space_building_" + std::to_string(getpid()) + "_" +
                      std::to_string(number),
                  "pid=" + std::to_string(getpid()) + "\n" + keys);
    }

    StorageFixture fixture_;
};

// The lines follow the field order of Summary. task=-1 stands for a space without a build.
const char *const kVolume1 =
    "1 /dev/vg1/volume_1 [/volume1] state=1 flags=0 task=-1 raids=/dev/md2";
const char *const kVolume2 =
    "1 /dev/vg1/volume_2 [/volume2] state=1 flags=0 task=-1 raids=/dev/md2";
const char *const kLun = "2 /dev/vg1/iscsi_1 [iSCSI_1] state=1 flags=0 task=-1 raids=/dev/md2";
// A pool has no mount point; its own device serves as its space path.
const char *const kPool = "4 /dev/vg1 [/dev/vg1] state=1 flags=0 task=-1 raids=/dev/md2";
const char *const kVolume3 = "1 /dev/md4 [/volume3] state=1 flags=0 task=-1 raids=/dev/md4";
// The two spaces after the type come from an empty device path. raids= is empty because the array
// of the build has no device path, although the list does hold a node for it.
const char *const kVolume4 = "1  [/volume4] state=3 flags=0 task=1 raids=";

TEST_F(SpaceEnum, TypeMasksSelectFromMapArraysAndBuilds)
{
    // Results keep the order of the map, with the volumes and LUN of a pool ahead of the pool
    // itself, and builds that are not in the map come last.
    const struct {
        int mask;
        Lines expected;
    } cases[] = {
        {SPACE_TYPE_ISCSI, {kLun}},
        {SPACE_TYPE_POOL, {kPool}},
        {SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI | SPACE_TYPE_POOL,
         {kVolume1, kVolume2, kLun, kPool, kVolume3, kVolume4}},
        {SPACE_TYPE_SSD_CACHE,
         {"8 /dev/md5 [" + kMd4Uuid + "] state=1 flags=0 task=-1 raids=/dev/md5"}},
        {SPACE_TYPE_UNUSED, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        // c.mask lives in the table, so the address kept in the filter stays valid.
        Listed listed(OfTypes(c.mask));
        EXPECT_EQ(listed.lines, c.expected);
    }
    SPACE_INFO *byType = nullptr;
    // The four are the pool's two volumes, /volume3 and the /volume4 being created.
    EXPECT_EQ(KESTSpaceInfoEnumByType(SPACE_TYPE_VOLUME, &byType), 4);
    KESTSpaceInfoFree(byType);

    // An empty filter selects all seven: indexes 0 to 3 are the pool's, 4 is /volume3, 5 its cache
    // and 6 the build. The ASSERT guards the At() calls below, whose results are used without a
    // null check.
    Listed all(SPACE_FILTER{});
    ASSERT_EQ(all.rc, 7);
    // Volumes and LUNs of the pool: their nodes' sizes, the pool's kind and group.
    const uint64_t sizes[] = {3 * kGiB, 2 * kGiB, kGiB, 8 * kGiB};
    for (size_t i = 0; i < 4; ++i) {
        const SPACE_INFO *space = all.At(i);
        SCOPED_TRACE(space->szDevPath);
        EXPECT_EQ(space->size, sizes[i]);
        EXPECT_STREQ(space->szPoolPath, "/dev/vg1");
        EXPECT_EQ(space->deviceType, SPACE_DEVICE_TYPE_HYBRID);
        EXPECT_EQ(space->redundancy, 1);
        EXPECT_EQ(space->containerType, SPACE_CONTAINER_INTERNAL);
        ASSERT_NE(space->pVgInfo, nullptr);
        EXPECT_STREQ(space->pVgInfo->szUUID, "vg1-uuid");
    }
    // The volumes share one group and one read of the arrays, the pool has its own.
    EXPECT_EQ(all.At(0)->pVgInfo, all.At(2)->pVgInfo);
    // Compares addresses, not contents: a change made through one of these spaces shows in the
    // others that share the data.
    EXPECT_EQ(all.At(0)->pRaidList, all.At(1)->pRaidList);
    EXPECT_NE(all.At(0)->pVgInfo, all.At(3)->pVgInfo);
    EXPECT_STREQ(all.At(0)->pRaidList->pInfo->szUUID, StorageFixture::DefaultUuid(2).c_str());
    // The layer of /volume3, and the array of the volume being created.
    EXPECT_STREQ(all.At(4)->szTopLayerDev, "/dev/mapper/cachedev_1");
    EXPECT_EQ(all.At(4)->deviceType, SPACE_DEVICE_TYPE_CUSTOM);
    const SPACE_INFO *created = all.At(6);
    EXPECT_STREQ(created->szPoolPath, "/dev/md6");
    // step and pid come straight from the build file, while done is not among the keys written in
    // SetUp and has to be worked out.
    EXPECT_EQ(created->status.step, 8);
    EXPECT_EQ(created->status.done, 1u);
    EXPECT_EQ(created->status.pid, getpid());
    ASSERT_NE(created->pRaidList, nullptr);
    EXPECT_EQ(created->pRaidList->pInfo->level, RAID_LEVEL_RAID1);
    EXPECT_EQ(created->pRaidList->pInfo->designedDisks, 2);
    // The file says sdg3,sdh3, yet sdh3 heads the list, so the order of the disks key is not kept.
    EXPECT_STREQ(created->pRaidList->pInfo->pDiskList->szDevPath, "/dev/sdh3");
}

TEST_F(SpaceEnum, ALayerDeviceFindsItsSpace)
{
    SPACE_FILTER filter{};
    // No map record has this device; it is known from the layer status file, and the search has to
    // get from there to /dev/md4.
    filter.szDevPath = "/dev/mapper/cachedev_1";
    Listed listed(filter);
    EXPECT_EQ(listed.lines, Lines{kVolume3});
    // The caller's filter must still hold the path it was given, even though the space was found
    // under another device.
    EXPECT_STREQ(filter.szDevPath, "/dev/mapper/cachedev_1");
}

TEST_F(SpaceEnum, BuildsLendTheirStatusToKnownSpaces)
{
    // The cache's space path is the uuid that follows "@ssd_cache:" in the map.
    const std::string cache = "8 /dev/md5 [" + kMd4Uuid + "] ";
    const struct {
        const char *what;
        // The three builds differ in reach. Task 3 on /volume3 marks the volume and its cache,
        // task 1 on the same path marks the volume alone and adds no second /volume3, and a build
        // on /dev/vg1 marks the pool and the three spaces on it.
        const char *build;
        Lines expected;
    } cases[] = {
        {"a cache built for a volume makes it and its cache unusable",
         "path=/volume3\nspace_type=1\ndevice_type=2\nbuild_task=3\nstep=9\n",
         {kVolume1, kVolume2, kLun, kPool,
          "1 /dev/md4 [/volume3] state=3 flags=8 task=3 raids=/dev/md4",
          cache + "state=3 flags=8 task=3 raids=/dev/md5", kVolume4}},
        {"a create of a space in the map only lends its status",
         "path=/volume3\nspace_type=1\ndevice_type=2\nbuild_task=1\nstep=14\n",
         {kVolume1, kVolume2, kLun, kPool,
          "1 /dev/md4 [/volume3] state=3 flags=0 task=1 raids=/dev/md4",
          cache + "state=1 flags=0 task=-1 raids=/dev/md5", kVolume4}},
        {"a build of the pool's device reaches the pool and its volumes",
         "path=/dev/vg1\nspace_type=4\ndevice_type=1\nbuild_task=5\nstep=14\n",
         {"1 /dev/vg1/volume_1 [/volume1] state=3 flags=0 task=5 raids=/dev/md2",
          "1 /dev/vg1/volume_2 [/volume2] state=3 flags=0 task=5 raids=/dev/md2",
          "2 /dev/vg1/iscsi_1 [iSCSI_1] state=3 flags=0 task=5 raids=/dev/md2",
          "4 /dev/vg1 [/dev/vg1] state=3 flags=0 task=5 raids=/dev/md2", kVolume3,
          cache + "state=1 flags=0 task=-1 raids=/dev/md5", kVolume4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written under the same number in each round, so one case's build is gone before the next
        // is listed. It must come before Listed, which reads the files.
        Build(2, c.build);
        Listed listed(SPACE_FILTER{});
        EXPECT_EQ(listed.lines, c.expected);
        // Index 4 is /volume3 in all three cases; flags=8 is what makes it count as unusable.
        if (c.expected[4].find("flags=8") != std::string::npos) {
            EXPECT_EQ(KESTSpaceIsUnusable(listed.At(4)), 1);
        }
    }
}

TEST_F(SpaceEnum, APoolWhoseArraysAreAllGoneIsNotListed)
{
    // The simulated state is loaded, changed and saved. md3 is stopped since SetUp, so this stops
    // the pool's last running array. The group vg1 is still there, which shows that the arrays
    // decide; the volumes and the LUN vanish with the pool.
    kest::mdsim::Array md2;
    ASSERT_EQ(kest::mdsim::Load(2, md2), 0);
    md2.running = false;
    ASSERT_EQ(kest::mdsim::Save(md2), 0);
    const int mask = SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI | SPACE_TYPE_POOL;
    Listed listed(OfTypes(mask));
    EXPECT_EQ(listed.lines, (Lines{kVolume3, kVolume4}));
}

TEST_F(SpaceEnum, AsSharesAndServicesAskForOneVolume)
{
    SPACE_FILTER filter{};
    filter.szSpacePath = "/volume3";
    Listed listed(filter);
    // The checks below follow pointers of the first space, so there has to be one.
    ASSERT_EQ(listed.rc, 1);
    const SPACE_INFO *volume = listed.list;
    EXPECT_EQ(volume->containerType, SPACE_CONTAINER_INTERNAL);
    ASSERT_NE(volume->pRaidList, nullptr);
    EXPECT_EQ(volume->pRaidList->pNext, nullptr);
    EXPECT_EQ(volume->pRaidList->pInfo->mdNum, 4);
    EXPECT_EQ(volume->pRaidList->pInfo->level, RAID_LEVEL_RAID1);
}

TEST_F(SpaceEnum, OneSpaceByItsDevice)
{
    SPACE_INFO *list = nullptr;
    EXPECT_EQ(KESTSpaceInfoGet("/dev/vg1/volume_2", &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Summary(list), kVolume2);
    EXPECT_EQ(list->pNext, nullptr);
    SPACE_INFO *held = list;
    // list still holds the first result. The call refuses a pointer that is not null and leaves it
    // as it was, so nothing is leaked or freed twice.
    EXPECT_EQ(KESTSpaceInfoGet("/dev/md4", &list), -1);
    EXPECT_EQ(list, held);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTSpaceInfoFree(list);
    list = nullptr;
    // An unknown device is an empty result, 0, and not an error.
    EXPECT_EQ(KESTSpaceInfoGet("/dev/md9", &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(KESTSpaceInfoGet(nullptr, &list), -1);
}

TEST(SpaceEnumFiles, NoMapNoFolderAndBrokenFiles)
{
    // Without a map or build files the enumeration succeeds with no spaces.
    std::filesystem::remove_all("/tmp/space");
    Listed none(SPACE_FILTER{});
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(none.list, nullptr);

    // The inner space element is never closed, so the XML does not parse. That has to fail the
    // call instead of passing for an empty map.
    WriteFile(SPACE_MAP_FILE, "<spaces><space path=\"/dev/md2\" reference=\"x\"></spaces>");
    Listed broken(SPACE_FILTER{});
    EXPECT_EQ(broken.rc, -1);
    EXPECT_EQ(broken.list, nullptr);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_info_enum.cpp:%d failed to parse spaces of /tmp/space/space_mapping.xml"));

    // The map is well formed now, so the failure can come only from the build file.
    WriteFile(SPACE_MAP_FILE,
              "<spaces><space path=\"/dev/md2\" reference=\"/volume1\"/>"
              "<space path=\"/dev/md3\" reference=\"@unused\"/></spaces>");
    // An empty file under the pid of this process is live but has no keys. It fails the whole
    // enumeration, and the spaces already in the map are not handed out either.
    WriteFile("/tmp/space/space_building_" + std::to_string(getpid()) + "_1", "");
    Listed failedBuilds(SPACE_FILTER{});
    EXPECT_EQ(failedBuilds.rc, -1);
    EXPECT_EQ(failedBuilds.list, nullptr);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_info_enum.cpp:%d Failed to enum spaces from building file"));

    SPACE_INFO *held = KESTSpaceInfoAlloc();
    SPACE_INFO *list = held;
    SPACE_FILTER filter{};
    // As with the build files, a list already held is refused and stays with the caller, who frees
    // it below.
    EXPECT_EQ(KESTSpaceInfoEnum(&filter, &list), -1);
    EXPECT_EQ(list, held);
    EXPECT_EQ(KESTSpaceInfoEnum(nullptr, &list), -1);
    EXPECT_EQ(KESTSpaceInfoEnum(&filter, nullptr), -1);
    KESTSpaceInfoFree(held);
}

TEST(SpaceEnumFiles, AFolderSomeoneElseCouldWriteIsNotRead)
{
    // Both files are well formed, so a refusal can come only from the owner or mode of the folder.
    WriteFile(SPACE_MAP_FILE, "<spaces><space path=\"/dev/md2\" reference=\"/volume1\"/></spaces>");
    WriteFile(SPACE_META_FILE, "[/volume1]\ndesc=\"planted\"\n");
    // Each pair breaks one condition: a foreign owner with mode 0755, then root with a folder that
    // all may write to. The trace prints the mode in decimal, 493 and 511.
    for (const auto &[owner, mode] : {std::pair{65534, 0755}, std::pair{0, 0777}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chown(SPACE_TMP_FOLDER, static_cast<uid_t>(owner), 0), 0);
        ASSERT_EQ(chmod(SPACE_TMP_FOLDER, static_cast<mode_t>(mode)), 0);
        Listed spaces(SPACE_FILTER{});
        EXPECT_EQ(spaces.rc, -1);
        EXPECT_EQ(spaces.list, nullptr);
        SPACE_META *metas = nullptr;
        EXPECT_EQ(KESTSpaceMetaEnum(nullptr, &metas), -1);
        EXPECT_EQ(metas, nullptr);
    }
}

TEST(SpaceInfoSearch, FirstMatchOfAListBuilt)
{
    SPACE_INFO *list = nullptr;
    // Two nodes with the same path tell a first match from a last one.
    for (const char *path : {"/volume1", "/volume2", "/volume2"}) {
        SPACE_INFO *space = KESTSpaceInfoAlloc();
        space->spaceType = SPACE_TYPE_VOLUME;
        snprintf(space->szSpacePath, sizeof space->szSpacePath, "%s", path);
        // The list takes over the node, so one free of the head at the end covers all three.
        KESTSpaceInfoPush(&list, space);
    }
    SPACE_FILTER filter{};
    filter.szSpacePath = "/volume2";
    SPACE_INFO *found = nullptr;
    EXPECT_EQ(KESTSpaceInfoSearch(list, &filter, &found), 1);
    EXPECT_EQ(found, list->pNext);
    // Without an out pointer the call just answers whether there is a match.
    EXPECT_EQ(KESTSpaceInfoSearch(list, &filter, nullptr), 1);
    filter.szSpacePath = "/volume9";
    // found still points at the earlier match, so the null checked next shows that a miss clears
    // it.
    EXPECT_EQ(KESTSpaceInfoSearch(list, &filter, &found), 0);
    EXPECT_EQ(found, nullptr);
    // Made non-null again for the same reason, this time with an empty list.
    found = list;
    EXPECT_EQ(KESTSpaceInfoSearch(nullptr, &filter, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(KESTSpaceInfoSearch(list, nullptr, &found), -1);
    KESTSpaceInfoFree(list);
}

// ---- Space-meta records ----

std::vector<std::string> MetaLines(const SPACE_META *list)
{
    std::vector<std::string> lines;
    for (; list != nullptr; list = list->pNext) {
        // An empty field leaves its bars in place: a record with a reuse id but no description
        // reads "/dev/vg1/volume_1||r-1".
        lines.push_back(std::string(list->szSpacePath) + "|" + list->szDescription + "|" +
                        list->szReuseSpaceId);
    }
    return lines;
}

TEST(SpaceMeta, SectionsOfTheFileByFilter)
{
    std::filesystem::remove_all("/tmp/space");
    // A made-up address that is compared but never followed or freed. It shows that a missing file
    // gives 0 without touching the caller's pointer.
    SPACE_META *untouched = reinterpret_cast<SPACE_META *>(0x10);
    EXPECT_EQ(KESTSpaceMetaEnum(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<SPACE_META *>(0x10));

    // The sections cover an empty value, a missing key, both keys and no keys at all. The last,
    // /dev/md9, is not listed, which is why an empty filter gives three records and not four.
    WriteFile(SPACE_META_FILE,
              "[/dev/md2]\n"
              "\t desc=\"Music\"\n"
              "\t reuse_space_id=\"\"\n"
              "[/dev/vg1/volume_1]\n"
              "\t reuse_space_id=\"r-1\"\n"
              "[/dev/vg1]\n"
              "\t desc=\"Music\"\n"
              "\t reuse_space_id=\"r-2\"\n"
              "[/dev/md9]\n");
    // Fields left null by {} are not compared, so each filter tests just the field set on it.
    SPACE_META_FILTER music{};
    music.szDescription = "Music";
    SPACE_META_FILTER reuse{};
    reuse.szReuseSpaceId = "r-1";
    SPACE_META_FILTER path{};
    path.szSpacePath = "/dev/vg1";
    SPACE_META_FILTER nothing{};
    nothing.szSpacePath = "/dev/md7";
    const struct {
        const char *what;
        const SPACE_META_FILTER *filter;
        std::vector<std::string> expected;
    } cases[] = {
        {"every section with keys",
         nullptr,
         {"/dev/md2|Music|", "/dev/vg1/volume_1||r-1", "/dev/vg1|Music|r-2"}},
        {"a description skips sections without one",
         &music,
         {"/dev/md2|Music|", "/dev/vg1|Music|r-2"}},
        {"a reuse id", &reuse, {"/dev/vg1/volume_1||r-1"}},
        {"a space path", &path, {"/dev/vg1|Music|r-2"}},
        {"no match", &nothing, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as null in each round and is freed at its end.
        SPACE_META *list = nullptr;
        EXPECT_EQ(KESTSpaceMetaEnum(c.filter, &list), static_cast<int>(c.expected.size()));
        EXPECT_EQ(MetaLines(list), c.expected);
        KESTSpaceMetaFree(list);
    }
    // A null out pointer makes the call count the matches: /dev/md2 and /dev/vg1 have the
    // description.
    EXPECT_EQ(KESTSpaceMetaEnum(&music, nullptr), 2);

    SPACE_META *list = nullptr;
    ASSERT_EQ(KESTSpaceMetaEnum(nullptr, &list), 3);
    SPACE_META *found = nullptr;
    EXPECT_EQ(KESTSpaceMetaSearch(&music, list, &found), 1);
    EXPECT_EQ(found, list);
    SPACE_META_FILTER both = music;
    // All fields set must match. /dev/md2 has the description but not the id, so the first match
    // is the third record, /dev/vg1.
    both.szReuseSpaceId = "r-2";
    EXPECT_EQ(KESTSpaceMetaSearch(&both, list, &found), 1);
    EXPECT_EQ(found, list->pNext->pNext);
    EXPECT_EQ(KESTSpaceMetaSearch(&nothing, list, &found), 0);
    EXPECT_EQ(found, nullptr);
    // A null filter gives 0 here and sets the error code, unlike KESTSpaceInfoSearch, which
    // returns -1. The result alone does not tell it from a miss.
    EXPECT_EQ(KESTSpaceMetaSearch(nullptr, list, &found), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The refused push does not take the list over, so it is still freed below.
    EXPECT_EQ(KESTSpaceMetaPush(nullptr, list), -1);
    KESTSpaceMetaFree(list);
}

}  // namespace
