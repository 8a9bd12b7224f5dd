// The space map: reading map files, storing a list with its history copy and
// the space-meta file.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "kest_space_list.h"
#include "plat_smart_sim.h"
#include "program_run.h"
#include "qlib_err.h"
#include "storage/space-list/space_list_records.h"
#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/planted_names.h"
#include "support/formats/msdos_table.h"
#include "support/stand-ins/standin_sfdisk.h"
#include "support/storage/storage_fixture.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// Checks the space map in both directions: small XML texts are parsed into a space list and
// compared as one-line descriptions, and lists built by hand are stored and compared with exact
// file contents. A store writes the map, then a dated history copy with the member disks added,
// then the meta file, and the failure tests rely on that order. The store tests share a fixture
// that freezes the clock, so the history file's name is known beforehand, and that frees the list
// and the meta records afterwards. Many of them also check that the space lock is free again,
// after failed stores too.
constexpr const char *kFile = "/tmp/space/read.xml";

// Parses on construction and frees the list when it leaves scope, so a test can stop at a failed
// ASSERT without leaking it. It must not be copied, since both copies would free the same list.
struct Parsed {
    // The parser's results seen here are -1, 0 or a count, so -2 cannot be mistaken for one of
    // them.
    int rc = -2;
    SPACE_INFO *list = nullptr;
    explicit Parsed(const char *file = kFile) { rc = KESTSpaceMapFileParse(file, &list); }
    ~Parsed() { KESTSpaceInfoFree(list); }
};

// Wraps the given elements in the XML header and the root element, parses the file and describes
// each space on a line. The parser's return has to equal the number of lines, so a miscount fails
// every case that uses this. The list is freed on return; the lines are copies.
std::vector<std::string> Read(const std::string &spaces)
{
    WriteFile(kFile,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n");
    Parsed parsed;
    EXPECT_GE(parsed.rc, 0);
    std::vector<std::string> lines = DescribeAll(parsed.list);
    EXPECT_EQ(parsed.rc, static_cast<int>(lines.size()));
    return lines;
}

using Lines = std::vector<std::string>;

TEST(SpaceMapRead, ElementsGiveTypesPathsArraysAndGroups)
{
    // An expected line reads: type, path, reference in brackets, pool path, then the arrays as
    // path:level:uuid. Levels are single bits: raid1 is 2, raid5 4, raid10 16, linear 32, unknown
    // 0. A group adds vg=name|path|uuid|designed count|status|total|free|extent size, with status
    // 1 for normal and 0 for crashed, then its arrays, then its logical volumes as
    // type:name:path:mapper path:reference.
    const struct {
        const char *what;
        // Only the inner elements. The raid10 case guards the prefix match, as "raid10" also
        // begins with "raid1" and must give 16, not 2. The total size 18446744073709551615 is the
        // largest unsigned 64-bit value and has to survive unclipped.
        const char *spaces;
        // In the pool case two of the three volumes are missing on purpose: volume_2 has a
        // dev_path that is no logical volume path, and volume_3 carries an attribute the reader
        // does not know. The LUN after them is still read, so one bad element does not end the
        // section.
        Lines expected;
    } cases[] = {
        {"an SSD cache names the uuid of the space it caches",
         "<space path=\"/dev/md5\" reference=\"@ssd_cache:6b65-1234\" ></space>",
         {"8 /dev/md5 [6b65-1234] pool=/dev/md5 raids="}},
        {"a cache prefix alone names nothing",
         "<space path=\"/dev/md5\" reference=\"@ssd_cache\" ></space>",
         {"8 /dev/md5 [] pool=/dev/md5 raids="}},
        {"levels by prefix; a spare reads as its base level; an unknown one is 0",
         "<space path=\"/dev/md2\" reference=\"/volume1\" ><device>"
         "<raid path=\"/dev/md2\" uuid=\"u2\" level=\"raid10\" version=\"1.2\"></raid>"
         "</device></space>"
         "<space path=\"/dev/md3\" reference=\"/volume2\" ><device>"
         "<raid path=\"/dev/md3\" uuid=\"u3\" level=\"raid1\"></raid></device></space>"
         "<space path=\"/dev/md4\" reference=\"/volume3\" ><device>"
         "<raid path=\"/dev/md4\" uuid=\"u4\" level=\"linear\"></raid></device></space>"
         "<space path=\"/dev/md6\" reference=\"/volume4\" ><device>"
         "<raid path=\"/dev/md6\" uuid=\"u6\" level=\"raid5+spare\"></raid></device></space>"
         "<space path=\"/dev/md7\" reference=\"/volume5\" ><device>"
         "<raid path=\"/dev/md7\" level=\"raid4\"></raid></device></space>",
         {"1 /dev/md2 [/volume1] pool=/dev/md2 raids=/dev/md2:16:u2",
          "1 /dev/md3 [/volume2] pool=/dev/md3 raids=/dev/md3:2:u3",
          "1 /dev/md4 [/volume3] pool=/dev/md4 raids=/dev/md4:32:u4",
          "1 /dev/md6 [/volume4] pool=/dev/md6 raids=/dev/md6:4:u6",
          "1 /dev/md7 [/volume5] pool=/dev/md7 raids=/dev/md7:0:"}},
        {"an unknown attribute drops that array only",
         "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
         "<lvm path=\"/dev/vg1\" uuid=\"g1\" designed_pv_counts=\"2\" status=\"normal\" "
         "total_size=\"100\" free_size=\"10\" pe_size=\"4\"><raids>"
         "<raid path=\"/dev/md2\" uuid=\"u2\" level=\"raid1\" colour=\"red\"></raid>"
         "<raid path=\"/dev/md3\" uuid=\"u3\" level=\"raid1\"></raid>"
         "</raids></lvm></device></space>",
         {"4 /dev/vg1 [@storage_pool] pool=/dev/vg1 raids=/dev/md3:2:u3 "
          "vg=vg1|/dev/vg1|g1|2|1|100|10|4 pvs=/dev/md3 lvs="}},
        {"a pool's volumes and LUNs become logical volumes of its group",
         "<space path=\"/dev/vg2\" reference=\"@storage_pool\" ><device>"
         "<lvm path=\"/dev/vg2\" uuid=\"g2\" designed_pv_counts=\"1\" status=\"crashed\" "
         "total_size=\"18446744073709551615\" free_size=\"0\" pe_size=\"4194304\"><raids>"
         "<raid path=\"/dev/md2\" uuid=\"u2\" level=\"raid5\" version=\"1.2\"><disks><disk "
         "status=\"normal\" dev_path=\"/dev/sda5\" model=\"m\" serial=\"s\" "
         "partition_version=\"7\" slot=\"0\"></disk></disks></raid>"
         "</raids></lvm></device><reference><volumes>"
         "<volume path=\"/volume1\" dev_path=\"/dev/vg2/volume_1\"></volume>"
         "<volume path=\"/volume2\" dev_path=\"volume_2\"></volume>"
         "<volume path=\"/volume3\" dev_path=\"/dev/vg2/volume_3\" size=\"9\"></volume>"
         "</volumes><iscsitrgs>"
         "<iscsitrg path=\"iSCSI_1\" dev_path=\"/dev/vg2/iscsi_1\"></iscsitrg>"
         "</iscsitrgs></reference></space>",
         {"4 /dev/vg2 [@storage_pool] pool=/dev/vg2 raids=/dev/md2:4:u2 "
          "vg=vg2|/dev/vg2|g2|1|0|18446744073709551615|0|4194304 pvs=/dev/md2 "
          "lvs=1:volume_1:/dev/vg2/volume_1:/dev/mapper/vg2-volume_1:/volume1,"
          "2:iscsi_1:/dev/vg2/iscsi_1:/dev/mapper/vg2-iscsi_1:iSCSI_1"}},
        {"a reference before the device adds nothing",
         "<space path=\"/dev/vg3\" reference=\"@storage_pool\" ><reference><volumes>"
         "<volume path=\"/volume1\" dev_path=\"/dev/vg3/volume_1\"></volume></volumes>"
         "</reference><device><lvm path=\"/dev/vg3\" uuid=\"g3\"></lvm></device></space>",
         {"4 /dev/vg3 [@storage_pool] pool=/dev/vg3 raids= vg=vg3|/dev/vg3|g3|0|0|0|0|0 pvs= "
          "lvs="}},
        {"a group with an unknown attribute is passed over with its arrays",
         "<space path=\"/dev/vg4\" reference=\"@unused\" ><device>"
         "<lvm path=\"/dev/vg4\" extra=\"1\"><raids><raid path=\"/dev/md9\"></raid></raids>"
         "</lvm></device></space>",
         {"16 /dev/vg4 [@unused] pool=/dev/vg4 raids="}},
        {"a volume or LUN element gives the space its type and path",
         "<space path=\"/dev/md2\" reference=\"@unused\" ><reference>"
         "<volume path=\"/volume9\" dev_path=\"/dev/md2\"></volume></reference></space>"
         "<space path=\"/dev/md3\" reference=\"/volume1\" ><reference>"
         "<iscsitrg path=\"LUN_1\" dev_path=\"/dev/md3\"></iscsitrg></reference></space>",
         {"1 /dev/md2 [/volume9] pool=/dev/md2 raids=", "2 /dev/md3 [LUN_1] pool=/dev/md3 raids="}},
        {"path must come before reference for the pool path",
         "<space reference=\"/volume1\" path=\"/dev/md2\" ></space>",
         {"1 /dev/md2 [/volume1] pool= raids="}},
        {"other elements, text and unknown attributes are passed over",
         "text<other/><space path=\"/dev/md2\" reference=\"LUN_7\" owner=\"x\" ><!-- c --></space>",
         {"2 /dev/md2 [LUN_7] pool=/dev/md2 raids="}},
        {"escaped values read back as the bytes they stand for",
         "<space path=\"/dev/md2\" reference=\"/volume1&amp;&lt;&quot;&#9;&#10;x\" ></space>",
         {"1 /dev/md2 [/volume1&<\"\t\nx] pool=/dev/md2 raids="}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each call overwrites the same file, so no case sees the elements of the one before.
        EXPECT_EQ(Read(c.spaces), c.expected);
    }
    // These messages come from different cases above, so they are checked once the loop has run
    // them all. They show that the dropped items were noticed and not silently lost.
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d bad parameters: raid_level='raid4'"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d Unknown attr: 'colour'"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d not lv path: volume_2"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d Unknown attr: 'size'"));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "space_map_file_parse.cpp:%d <reference> SHOULD not be in front of <devices>"));
}

// Separates two outcomes that a caller must not mix up: a map that does not exist is an empty
// result, 0, while a map that exists but cannot be used is an error, -1.
TEST(SpaceMapRead, MissingBrokenAndWrongFiles)
{
    // An address that is no real list, used only to see whether the parser writes to the pointer.
    // It must never be followed or freed.
    SPACE_INFO *untouched = reinterpret_cast<SPACE_INFO *>(0x10);
    EXPECT_EQ(KESTSpaceMapFileParse("/tmp/space/none.xml", &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<SPACE_INFO *>(0x10));

    // The first is well-formed XML with the wrong root element, the second is not well-formed,
    // because of the bare quote inside an attribute, and the third has no bytes at all, which is
    // an error and not an empty map.
    const struct {
        const char *what;
        const char *content;
    } broken[] = {
        {"another root",
         "<?xml version=\"1.0\"?>\n<volumes><space path=\"/dev/md2\"/></volumes>\n"},
        {"not XML", "<spaces><space path=\"/dev/md2\" reference=\"a\"b\"></space></spaces>"},
        {"empty", ""},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.what);
        WriteFile(kFile, c.content);
        Parsed parsed;
        EXPECT_EQ(parsed.rc, -1);
        EXPECT_EQ(parsed.list, nullptr);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d Bad root tag name volumes\n"));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "space_map_file_parse.cpp:%d Failed to parse /tmp/space/read.xml\n"));

    SPACE_INFO *list = nullptr;
    // A missing .xml file gave 0 above, so this -1 comes from the file name itself and not from
    // the file's absence.
    EXPECT_EQ(KESTSpaceMapFileParse("/tmp/space/map.txt", &list), -1);
    EXPECT_EQ(KESTSpaceMapFileParse(nullptr, &list), -1);
    EXPECT_EQ(KESTSpaceMapFileParse(kFile, nullptr), -1);
    // Read only once, after three refused calls, so it holds the code of whichever set it last.
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// ---- Storing ----

time_t gNow = 0;

// Gives each store test an empty /tmp/space, no /etc/space, a fixed time in UTC and helpers to
// build disks, a list and meta records. What a test puts in list_ and meta_ is freed for it.
class SpaceMapStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history name is expected as UTC digits: 1704164645 has to give 20240102_030405
        // whatever zone the machine is in. tzset makes the C library take the new value.
        setenv("TZ", "UTC0", 1);
        tzset();
        // Saved before anything here can fail, because TearDown puts it back even when SetUp stops
        // at its ASSERT.
        saved_ = kest::core::clockNow;
        gNow = 1704164645;  // 2024-01-02 03:04:05
        // The hook is a plain function pointer, so the lambda can capture nothing. It reads the
        // global gNow instead, which lets a test move the time on by assigning to it.
        kest::core::clockNow = [](time_t *) { return gNow; };
        // The state of earlier tests run in the same sandbox goes.
        std::filesystem::remove_all("/tmp/space");
        // Removed but not made again, unlike /tmp/space below. A test that needs something in it
        // has to create the folder itself, and one that does not shows that a store makes it.
        std::filesystem::remove_all("/etc/space");
        ASSERT_EQ(KESTSpaceTmpFolderCreate(), 0);
    }
    void TearDown() override
    {
        // The hook is global to the process, and later tests would otherwise keep seeing the
        // frozen time.
        kest::core::clockNow = saved_;
        KESTSpaceInfoFree(list_);
        KESTSpaceMetaFree(meta_);
    }

    // Disks sda to sde: sda with the layout of version 7 and a drive whose
    // serial is SER-A, sdb with SER-B; the others answer no IDENTIFY.
    void MakeDisks(StorageFixture &fixture)
    {
        InstallSfdiskStandIn();
        for (const char *disk : {"sda", "sdb", "sdc", "sdd", "sde"}) {
            fixture.AddDisk(disk);
        }
        // The first two partitions meet exactly: 256 + 4980480 = 4980736. The third starts at
        // sector 9437184 and runs to the 16 GiB mark, 33554432 - 9437184 = 24117248 sectors of 512
        // bytes. This table is why sda's members show partition_version 7 in the history copy,
        // while disks without it show 0.
        WriteMsdosTable("/dev/sda", {true,
                                     {{1, 256, 4980480, 0xfd},
                                      {2, 4980736, 4194304, 0xfd},
                                      {3, 9437184, 16 * kGiB / 512 - 9437184, 0xfd}}});
        kest::smartsim::Drive drive;
        drive.identify = IdentifyData("SER-A", "FW1");
        ASSERT_EQ(kest::smartsim::Create("/dev/sda", drive), 0);
        // The same drive record is used again with only the identity changed. sdc to sde get none,
        // which leads to the empty serials and the logged read failure that the history test
        // expects.
        drive.identify = IdentifyData("SER-B", "FW1");
        ASSERT_EQ(kest::smartsim::Create("/dev/sdb", drive), 0);
    }

    // Every kind of element: a volume on an array, a pool with two volumes
    // and a LUN on a RAID with a spare, a LUN without a group, an SSD cache,
    // an unused RAID.
    void MakeList()
    {
        // The golden map, the history fragments and the read-back lines all follow from the values
        // in this method, so a change here has to be carried through to each of them.
        SPACE_INFO *volume = SpaceRecord(SPACE_TYPE_VOLUME, "/dev/md2", "/volume1");
        AddRaids(volume,
                 {Raid("/dev/md2", RAID_LEVEL_RAID1, "U2",
                       {{"/dev/sda5", RAID_DISK_NORMAL}, {"/dev/sdb5", RAID_DISK_NORMAL}})});
        SPACE_INFO *pool = SpaceRecord(SPACE_TYPE_POOL, "/dev/vg1", "@storage_pool");
        // The LUN stands between the two volumes on purpose: the writer collects volumes and LUNs
        // in separate sections, so in the file, and when read back, volume_2 comes before iscsi_1.
        pool->pVgInfo = Group("/dev/vg1", "VGU",
                              {{SPACE_TYPE_VOLUME, "volume_1", "/volume2"},
                               {SPACE_TYPE_ISCSI, "iscsi_1", "iSCSI_1"},
                               {SPACE_TYPE_VOLUME, "volume_2", "/volume3"}});
        // One spare member is enough to turn the written level into raid5+spare, and in the
        // history copy the spare gets slot -1.
        AddRaids(pool, {Raid("/dev/md3", RAID_LEVEL_RAID5, "U3",
                             {{"/dev/sdc3", RAID_DISK_NORMAL},
                              {"/dev/sdd3", RAID_DISK_NORMAL},
                              {"/dev/sde3", RAID_DISK_SPARE}})});
        // There is no disk sdz, so its member is left out of the history copy. The remaining sdb3
        // keeps slot 1, its place in the array, and does not move up to 0.
        SPACE_INFO *lun = SpaceRecord(SPACE_TYPE_ISCSI, "/dev/md4", "iSCSI_2");
        AddRaids(lun, {Raid("/dev/md4", RAID_LEVEL_RAID10, "U4",
                            {{"/dev/sdz3", RAID_DISK_NORMAL}, {"/dev/sdb3", RAID_DISK_FAILED}})});
        SPACE_INFO *cache = SpaceRecord(SPACE_TYPE_SSD_CACHE, "/dev/md5", "@ssd_cache:U4");
        // The last two arguments are the superblock version, written as 0.90; the arrays that
        // leave them out get 1.2.
        AddRaids(cache, {Raid("/dev/md5", RAID_LEVEL_LINEAR, "U5",
                              {{"/dev/sdb6", RAID_DISK_NORMAL}}, 0, 90)});
        SPACE_INFO *unused = SpaceRecord(SPACE_TYPE_UNUSED, "/dev/md6", "@unused");
        // Two arrays without a group, to show that only the first, md6, reaches the map.
        AddRaids(unused, {Raid("/dev/md6", RAID_LEVEL_RAID6, "U6", {}),
                          Raid("/dev/md7", RAID_LEVEL_RAID0, "U7", {})});
        // The push hands the spaces to list_, which TearDown frees. They come out in the file in
        // this same order.
        for (SPACE_INFO *space : {volume, pool, lun, cache, unused}) {
            KESTSpaceInfoPush(&list_, space);
        }
    }

    void AddMeta(const char *path, const char *desc, const char *reuse)
    {
        SPACE_META *meta = KESTSpaceMetaAlloc();
        SetText(meta->szSpacePath, path);
        SetText(meta->szDescription, desc);
        SetText(meta->szReuseSpaceId, reuse);
        // From here the record belongs to meta_ and must not be freed by the test.
        ASSERT_EQ(KESTSpaceMetaPush(&meta_, meta), 0);
    }

    // Null until a test fills it. A test may also assign a single space directly instead of
    // calling MakeList.
    SPACE_INFO *list_ = nullptr;
    SPACE_META *meta_ = nullptr;

private:
    time_t (*saved_)(time_t *) = nullptr;
};

// An outside judge of well-formedness, so that the writer is not checked only by the project's own
// reader. A missing xmllint would also give false.
bool XmllintAccepts(const std::string &file)
{
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kSearchPath;
    return kest::core::Run({"xmllint", "--noout", file}, options).Succeeded();
}

// Collects the names that begin with space_history, temporaries included, from /etc/space. Without
// the folder the result is empty. readdir promises no order, so the names are sorted, and since
// they carry the date from year down to second, that is also oldest first.
std::vector<std::string> HistoryNames()
{
    std::vector<std::string> names;
    DIR *dir = opendir("/etc/space");
    while (dir != nullptr) {
        struct dirent *entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the prefix.
        if (std::string(entry->d_name).rfind("space_history", 0) == 0) {
            names.push_back(entry->d_name);
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The map for MakeList, byte for byte, tabs and the blank before each closing bracket of a space
// included. It names no member disks; those appear only in the history copy. Tests that expect a
// successful store, or only the history to fail, compare with it.
const char *const kGoldenMap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/md2\" reference=\"/volume1\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md2\" uuid=\"U2\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/md2\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"VGU\" designed_pv_counts=\"1\" status=\"normal\" "
    "total_size=\"1000\" free_size=\"200\" pe_size=\"4194304\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"U3\" level=\"raid5+spare\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t\t<volume path=\"/volume3\" dev_path=\"/dev/vg1/volume_2\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"iSCSI_1\" dev_path=\"/dev/vg1/iscsi_1\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md4\" reference=\"iSCSI_2\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"U4\" level=\"raid10\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<iscsitrg path=\"iSCSI_2\" dev_path=\"/dev/md4\">\n"
    "\t\t\t</iscsitrg>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md5\" reference=\"@ssd_cache:U4\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md5\" uuid=\"U5\" level=\"linear\" version=\"0.90\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md6\" reference=\"@unused\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md6\" uuid=\"U6\" level=\"raid6\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

TEST_F(SpaceMapStore, EveryElementKindInTheMapAndTheHistoryCopy)
{
    StorageFixture fixture;
    MakeDisks(fixture);
    MakeList();
    AddMeta("/dev/md2", "Music", "");
    // Each line break becomes one blank: the \n gives the gap between the two halves and the final
    // \r the trailing blank in the expected meta file.
    AddMeta("/dev/vg1/volume_1", "line one\nline two\r", "reuse-7");

    ASSERT_EQ(KESTSpaceMapFileStore(list_, meta_), 0);
    EXPECT_EQ(ReadFile(SPACE_MAP_FILE), kGoldenMap);
    EXPECT_TRUE(XmllintAccepts(SPACE_MAP_FILE));
    EXPECT_FALSE(Exists(SPACE_MAP_FILE ".tmp"));

    const std::string history = "/etc/space/space_history_20240102_030405.xml";
    // Exactly one name also proves that no temporary was left in the folder.
    EXPECT_EQ(HistoryNames(), std::vector<std::string>{"space_history_20240102_030405.xml"});
    EXPECT_TRUE(XmllintAccepts(history));
    std::string text = ReadFile(history);
    // Only fragments are compared here, since the history copy differs from the golden map by its
    // disks sections. Slots count from 0 in member order.
    const char *const blocks[] = {
        // Model, serial and layout of each member's disk.
        "\t\t\t<raid path=\"/dev/md2\" uuid=\"U2\" level=\"raid1\" version=\"1.2\">\n"
        "\t\t\t\t<disks>\n"
        "\t\t\t\t\t<disk status=\"normal\" dev_path=\"/dev/sda5\" model=\"TESTDISK\" "
        "serial=\"SER-A\" partition_version=\"7\" slot=\"0\">\n"
        "\t\t\t\t\t</disk>\n"
        "\t\t\t\t\t<disk status=\"normal\" dev_path=\"/dev/sdb5\" model=\"TESTDISK\" "
        "serial=\"SER-B\" partition_version=\"0\" slot=\"1\">\n"
        "\t\t\t\t\t</disk>\n"
        "\t\t\t\t</disks>\n"
        "\t\t\t</raid>\n",
        // Inside a group; a spare without a slot; a disk without IDENTIFY data.
        "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"U3\" level=\"raid5+spare\" version=\"1.2\">\n"
        "\t\t\t\t\t\t<disks>\n"
        "\t\t\t\t\t\t\t<disk status=\"normal\" dev_path=\"/dev/sdc3\" model=\"TESTDISK\" "
        "serial=\"\" partition_version=\"0\" slot=\"0\">\n"
        "\t\t\t\t\t\t\t</disk>\n",
        "\t\t\t\t\t\t\t<disk status=\"spare\" dev_path=\"/dev/sde3\" model=\"TESTDISK\" "
        "serial=\"\" partition_version=\"0\" slot=\"-1\">\n",
        // A member whose disk is gone is left out.
        "\t\t\t<raid path=\"/dev/md4\" uuid=\"U4\" level=\"raid10\" version=\"1.2\">\n"
        "\t\t\t\t<disks>\n"
        "\t\t\t\t\t<disk status=\"failed\" dev_path=\"/dev/sdb3\" model=\"TESTDISK\" "
        "serial=\"SER-B\" partition_version=\"0\" slot=\"1\">\n"
        "\t\t\t\t\t</disk>\n"
        "\t\t\t\t</disks>\n",
        // An array without members.
        "\t\t\t<raid path=\"/dev/md6\" uuid=\"U6\" level=\"raid6\" version=\"1.2\">\n"
        "\t\t\t\t<disks>\n"
        "\t\t\t\t</disks>\n"
        "\t\t\t</raid>\n",
    };
    for (const char *block : blocks) {
        EXPECT_NE(text.find(block), std::string::npos) << block;
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_int_xml.cpp:%d SmartFirmAndSerialRead failed"));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_int_xml.cpp:%d failed to get disk info: [/dev/sdz3]"));

    // A line break in a description would forge a section.
    EXPECT_EQ(ReadFile(SPACE_META_FILE),
              "[/dev/md2]\n"
              "\t desc=\"Music\"\n"
              "\t reuse_space_id=\"\"\n"
              "[/dev/vg1/volume_1]\n"
              "\t desc=\"line one line two \"\n"
              "\t reuse_space_id=\"reuse-7\"\n");
    // An exclusive lock can only be had when nobody else holds it, so this shows that the store
    // gave its own back.
    EXPECT_TRUE(LockFree("lock_space", LOCK_EX));

    // Read back: the map reader strips the cache prefix.
    Parsed parsed(SPACE_MAP_FILE);
    ASSERT_EQ(parsed.rc, 5);
    // The levels come back as their numbers, raid5+spare as plain 4. The cache's reference
    // "@ssd_cache:U4" is reduced to U4, so storing this list again would not start from the same
    // text.
    EXPECT_EQ(DescribeAll(parsed.list),
              (Lines{"1 /dev/md2 [/volume1] pool=/dev/md2 raids=/dev/md2:2:U2",
                     "4 /dev/vg1 [@storage_pool] pool=/dev/vg1 raids=/dev/md3:4:U3 "
                     "vg=vg1|/dev/vg1|VGU|1|1|1000|200|4194304 pvs=/dev/md3 "
                     "lvs=1:volume_1:/dev/vg1/volume_1:/dev/mapper/vg1-volume_1:/volume2,"
                     "1:volume_2:/dev/vg1/volume_2:/dev/mapper/vg1-volume_2:/volume3,"
                     "2:iscsi_1:/dev/vg1/iscsi_1:/dev/mapper/vg1-iscsi_1:iSCSI_1",
                     "2 /dev/md4 [iSCSI_2] pool=/dev/md4 raids=/dev/md4:16:U4",
                     "8 /dev/md5 [U4] pool=/dev/md5 raids=/dev/md5:32:U5",
                     // Without a group only the first array is written.
                     "16 /dev/md6 [@unused] pool=/dev/md6 raids=/dev/md6:8:U6"}));
}

TEST_F(SpaceMapStore, ValuesXmlCannotCarryAsTheyAreReadBackUnchanged)
{
    const struct {
        const char *what;
        std::string value;
        std::string readBack;
    } cases[] = {
        {"quote, less-than and ampersand", "/volume1\"<&>x", "/volume1\"<&>x"},
        {"line breaks and a TAB", "/volume1\nline\r\tend", "/volume1\nline\r\tend"},
        {"UTF-8 stays", "/volume1 caf\xc3\xa9 \xf0\x9f\x93\x80",
         "/volume1 caf\xc3\xa9 \xf0\x9f\x93\x80"},
        {"control bytes and broken UTF-8 become ?", "/volume1\x01\x1f\xc3(\xff\xed\xa0\x80",
         "/volume1??"
         "?(????"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SPACE_INFO *space = SpaceRecord(SPACE_TYPE_VOLUME, "/dev/md2", c.value);
        // The array's uuid carries the same value behind a few more special characters, so two
        // different attributes are tested in each case.
        AddRaids(space, {Raid("/dev/md2", RAID_LEVEL_RAID1, ("U\"<&\n" + c.value).c_str(), {})});
        ASSERT_EQ(KESTSpaceMapFileStore(space, nullptr), 0);
        // Freed before anything is read back, so the comparisons below can only rest on the files.
        KESTSpaceInfoFree(space);
        EXPECT_TRUE(XmllintAccepts(SPACE_MAP_FILE));
        // The clock stands still, so each case writes its history copy under this same name,
        // replacing the last one.
        EXPECT_TRUE(XmllintAccepts("/etc/space/space_history_20240102_030405.xml"));
        Parsed parsed(SPACE_MAP_FILE);
        ASSERT_EQ(parsed.rc, 1);
        EXPECT_EQ(std::string(parsed.list->szSpacePath), c.readBack);
        EXPECT_EQ(std::string(parsed.list->pRaidList->pInfo->szUUID), "U\"<&\n" + c.readBack);
    }
    // The meta file was written empty: no space had a record.
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "");
}

// Trimming goes by name and not by file time. The planted "zz" name sorts after all dates, so it
// counts as the newest and takes one of the twenty places.
TEST_F(SpaceMapStore, TheNewestTwentyHistoryCopiesStay)
{
    // A temporary name counts as a copy.
    WriteFile("/etc/space/space_history_zz.xml.tmp", "");
    // Does not begin with space_history, so trimming must neither count nor remove it.
    WriteFile("/etc/space/vspace_layer.conf", "other");
    list_ = SpaceRecord(SPACE_TYPE_VOLUME, "/dev/md2", "/volume1");
    for (int i = 0; i < 25; ++i) {
        // One second per store gives 25 different names, ending in 030405 to 030429; with a fixed
        // time they would overwrite each other.
        gNow = 1704164645 + i;
        ASSERT_EQ(KESTSpaceMapFileStore(list_, nullptr), 0);
    }
    std::vector<std::string> names = HistoryNames();
    ASSERT_EQ(names.size(), 20u);
    // 25 copies and the temporary: the seven oldest go.
    EXPECT_EQ(names.front(), "space_history_20240102_030411.xml");
    // Copies 030411 to 030429 are 19 names at indexes 0 to 18, and the temporary fills the
    // twentieth place.
    EXPECT_EQ(names[18], "space_history_20240102_030429.xml");
    EXPECT_EQ(names.back(), "space_history_zz.xml.tmp");
    EXPECT_TRUE(Exists("/etc/space/vspace_layer.conf"));
}

TEST_F(SpaceMapStore, NoFolderForTheMapFailsWithTheLockFree)
{
    MakeList();
    ASSERT_EQ(KESTSpaceMapFileStore(list_, nullptr), 0);  // the lock files are made
    kest::test::ClearName("/tmp/space");
    // Takes away the history copy of the first store, so that the check below can tell whether the
    // failing one wrote another.
    std::filesystem::remove_all("/etc/space");
    WriteFile("/tmp/space", "a plain file");
    // A fresh folder cannot be made in its place.
    RemountVolume("/tmp", true);
    // An EXPECT and not an ASSERT: the test has to go on to the next line, or /tmp would stay
    // read-only for the tests that follow.
    EXPECT_EQ(KESTSpaceMapFileStore(list_, nullptr), -1);
    RemountVolume("/tmp", false);
    EXPECT_EQ(ReadFile("/tmp/space"), "a plain file");
    EXPECT_FALSE(Exists("/etc/space/space_history_20240102_030405.xml"));
    EXPECT_TRUE(LockFree("lock_space", LOCK_EX));
    EXPECT_TRUE(SyslogLike(LOG_ERR, "space_map_file_dump.cpp:%d Failed to create '/tmp/space'"));
}

// A file or another user's folder at the folder's name never holds the map:
// it goes aside, as it was, for a fresh folder of root's.
TEST_F(SpaceMapStore, WhatStandsInThePlaceOfTheFolderGoesAsideForAFreshOne)
{
    MakeList();
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "another user's folder" : "a plain file");
        kest::test::ClearName("/tmp/space");
        if (folder) {
            ASSERT_EQ(mkdir("/tmp/space", 0777), 0);
            // An old map in the foreign folder. Finding the golden map at this path afterwards
            // shows that the folder was replaced and not just written into.
            WriteFile(SPACE_MAP_FILE, "laid by another");
            ASSERT_EQ(chown("/tmp/space", 65534, 65534), 0);
            // mkdir's mode is cut down by the umask, so the mode is set again to be exactly the
            // 0777 that the log line names.
            ASSERT_EQ(chmod("/tmp/space", 0777), 0);
        } else {
            WriteFile("/tmp/space", "a plain file");
        }
        EXPECT_EQ(KESTSpaceMapFileStore(list_, nullptr), 0);
        EXPECT_EQ(ReadFile(SPACE_MAP_FILE), kGoldenMap);
        struct stat st = {};
        // lstat looks at the name itself, so a link to some suitable folder would not pass as the
        // fresh one.
        ASSERT_EQ(lstat("/tmp/space", &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_TRUE(LockFree("lock_space", LOCK_EX));
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "shared_install.cpp:%d [/tmp/space] is not root's own file "
                           "(owner 65534, mode 0777): put aside as [/tmp/space.%s]"));
}

TEST_F(SpaceMapStore, AFailedHistoryCopyFailsTheStoreAndKeepsTheMetaFile)
{
    MakeList();
    WriteFile(SPACE_META_FILE, "[old]\n");
    // A plain file where the history folder belongs lets the map be written but not its copy,
    // which stops the store halfway.
    std::filesystem::remove_all("/etc/space");
    WriteFile("/etc/space", "not a folder");
    EXPECT_EQ(KESTSpaceMapFileStore(list_, nullptr), -1);
    // The map itself was written.
    EXPECT_EQ(ReadFile(SPACE_MAP_FILE), kGoldenMap);
    // The meta file comes after the history copy, so a store that fails there leaves the old
    // records as they were, next to a new map.
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "[old]\n");
    EXPECT_TRUE(LockFree("lock_space", LOCK_EX));
}

TEST_F(SpaceMapStore, ALinkAtTheOldTemporaryNameIsNotFollowed)
{
    MakeList();
    WriteFile("/tmp/victim", "precious");
    // A store that opened this fixed name for writing would go through the link and overwrite the
    // victim.
    ASSERT_EQ(symlink("/tmp/victim", SPACE_MAP_FILE ".tmp"), 0);
    ASSERT_EQ(KESTSpaceMapFileStore(list_, nullptr), 0);
    EXPECT_EQ(ReadFile("/tmp/victim"), "precious");
    EXPECT_EQ(ReadFile(SPACE_MAP_FILE), kGoldenMap);
    struct stat st;
    ASSERT_EQ(stat(SPACE_MAP_FILE, &st), 0);
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so the mode has to be
    // exactly 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The temporaries are fresh names: nothing standing at the old fixed ones
// can stop a store.
TEST_F(SpaceMapStore, WhatStandsAtTheOldTemporaryNamesIsLeftAlone)
{
    MakeList();
    // A folder cannot be opened for writing, so a store that still used this name would fail. The
    // same goes for the two folders below.
    ASSERT_EQ(mkdir(SPACE_MAP_FILE ".tmp", 0700), 0);
    // SetUp removed this folder, so it has to exist before the name inside it can be taken.
    ASSERT_EQ(mkdir("/etc/space", 0700), 0);
    ASSERT_EQ(mkdir("/etc/space/space_history_20240102_030405.xml.tmp", 0700), 0);
    ASSERT_EQ(mkdir(SPACE_META_FILE ".tmp", 0700), 0);
    ASSERT_EQ(KESTSpaceMapFileStore(list_, nullptr), 0);
    EXPECT_EQ(ReadFile(SPACE_MAP_FILE), kGoldenMap);
    EXPECT_TRUE(Exists("/etc/space/space_history_20240102_030405.xml"));
    // No meta records were passed, so the file is written but stays empty.
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "");
}

}  // namespace
