// Layout recognition, the layout rows, the partition-table type and the
// common layout of a list of disks.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>

#include "kest_partition.h"
#include "kest_partition_create.h"
#include "partition_fixture.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/devices/sys_block.h"
#include "support/devices/sys_tree.h"
#include "support/harness/syslog_capture.h"

using namespace kest::test;

namespace {

// A layout counts only if start, size and type of both partitions equal the row exactly. The RAID
// flag decides the types expected: 0xfd twice with RAID, 0x83 and 0x82 without, so the same table
// is recognised under one flag and not the other. Built-in storage replaces the sizes of layout 7
// while keeping its version number.
TEST(PartitionCheckLayout, MatchesPartitionsOneAndTwoExactlyWithTheModelsRows)
{
    struct Case {
        const char *name;
        Partitions partitions;
        bool builtIn;
        int raidFlag;
        int recognised;
        int version;
    } cases[] = {
        {"7 of a RAID model", kRaidSystem7, false, 1, 1, 7},
        {"7 of a RAID model asked without RAID", kRaidSystem7, false, 0, 0, 0},
        {"7 of a model without RAID", kPlainSystem7, false, 0, 1, 7},
        {"7 of a model without RAID asked with RAID", kPlainSystem7, false, 1, 0, 0},
        {"1 with RAID", {{1, 63, 1574307, 0xfd}, {2, 1574370, 787185, 0xfd}}, false, 1, 1, 1},
        {"2 without RAID", {{1, 63, 4980087, 0x83}, {2, 4980150, 1044225, 0x82}}, false, 0, 1, 2},
        {"3", {{1, 63, 530082, 0x83}, {2, 530145, 787185, 0x82}}, false, 0, 1, 3},
        {"5", {{1, 63, 722862, 0x83}, {2, 722925, 594405, 0x82}}, false, 0, 1, 5},
        {"6 with RAID", {{1, 63, 4980087, 0xfd}, {2, 4980150, 4192965, 0xfd}}, false, 1, 1, 6},
        {"6 without RAID", {{1, 63, 4980087, 0x83}, {2, 4980150, 4192965, 0x82}}, false, 0, 1, 6},
        {"built-in storage", {{1, 256, 2097152, 0x83}, {2, 2097408, 3145728, 0x82}}, true, 0, 1, 7},
        {"built-in storage's on another model",
         {{1, 256, 2097152, 0x83}, {2, 2097408, 3145728, 0x82}},
         false,
         0,
         0,
         0},
        {"7 on a model with built-in storage", kPlainSystem7, true, 0, 0, 0},
        {"partition 1 at 2048",
         {{1, 2048, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}},
         false,
         1,
         0,
         0},
        {"partition 2 a sector short",
         {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194303, 0xfd}},
         false,
         1,
         0,
         0},
        {"partition 2 of another type",
         {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0x82}},
         false,
         1,
         0,
         0},
        {"no partition 2", {{1, 256, 4980480, 0xfd}}, false, 1, 0, 0},
        {"partitions 1 and 3",
         {{1, 256, 4980480, 0xfd}, {3, 4980736, 4194304, 0xfd}},
         false,
         1,
         0,
         0},
    };
    InstallSfdiskStandIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case because the expected row depends on it: the built-in storage
        // table gives 1 and then 0 with nothing but this setting changed, so a value kept from an
        // earlier call would fail.
        WriteSettings("/etc.defaults/kestinfo.conf",
                      {{"support_buildin_storage", c.builtIn ? "yes" : "no"}});
        MakeDisk("sdb", 16 * kGiB, c.partitions);
        for (const char *disk : {"sdb", "/dev/sdb"}) {
            // No layout has version -7, so it shows that the output is left alone when nothing is
            // recognised.
            int version = -7;
            EXPECT_EQ(KESTPartitionCheckLayout(disk, c.raidFlag, &version), c.recognised);
            EXPECT_EQ(version, c.recognised ? c.version : -7);
        }
        EXPECT_EQ(KESTPartitionCheckLayout("sdb", c.raidFlag, nullptr), c.recognised);
    }
}

// Absence is an answer of 0, not an error, and this holds for a missing disk and a null name too.
// The log names the disk as the caller spelled it, with or without /dev/, and the partition that
// was not found.
TEST(PartitionCheckLayout, AMissingPartitionOrDiskIsNoLayout)
{
    InstallSfdiskStandIn();
    MakeDisk("sdb", 16 * kGiB, {kRaidSystem7[0]});
    EXPECT_EQ(KESTPartitionCheckLayout("sdb", 1, nullptr), 0);
    EXPECT_TRUE(
        SyslogLike(LOG_DEBUG, "partition_check_layout.cpp:%d sdb: dont contain partition [2]"));
    MakeDisk("sdc", 16 * kGiB);
    EXPECT_EQ(KESTPartitionCheckLayout("/dev/sdc", 1, nullptr), 0);
    EXPECT_TRUE(SyslogLike(LOG_DEBUG,
                           "partition_check_layout.cpp:%d /dev/sdc: dont contain partition [1]"));
    EXPECT_EQ(KESTPartitionCheckLayout("sdz", 1, nullptr), 0);
    EXPECT_EQ(KESTPartitionCheckLayout(nullptr, 1, nullptr), 0);
}

// Version 0 selects the same row as version 7 in each setting. Versions 3 and 5 have a row only
// without RAID, so asking for 3 with RAID gives -1, as do the unknown versions 4, 8 and -1. With
// built-in storage only 0 and 7 without RAID lead to a row, number 10.
TEST(PartitionLayoutIndex, TheRowOfVersionRaidAndBuiltInStorage)
{
    struct Case {
        int version;
        int raid;
        bool builtIn;
        int row;
    } cases[] = {
        {0, 1, false, 9},  {7, 1, false, 9},   {7, 0, false, 5},  {0, 0, false, 5},
        {1, 0, false, 0},  {1, 1, false, 6},   {2, 1, false, 7},  {6, 1, false, 8},
        {3, 0, false, 2},  {5, 0, false, 3},   {3, 1, false, -1}, {4, 0, false, -1},
        {8, 1, false, -1}, {-1, 0, false, -1}, {7, 0, true, 10},  {0, 0, true, 10},
        {7, 1, true, -1},  {1, 0, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.raid) +
                     (c.builtIn ? " built-in" : ""));
        // Upper case here and lower case in the layout check above, so both spellings have to
        // switch the setting on.
        WriteSettings("/etc.defaults/kestinfo.conf",
                      {{"support_buildin_storage", c.builtIn ? "YES" : "no"}});
        EXPECT_EQ(KESTPartitionLayoutIndex(c.version, c.raid), c.row);
    }
}

// The reserved area is counted in sectors from the start of the disk and includes the gap after
// partition 2. Layout 7's partitions end at 256 + 4980480 + 4194304 = 9175040, which is 262144
// sectors before its reserved 9437184. Versions 0, 3 and 5 get the figure of version 7.
TEST(PartitionLayouts, ReservedAreaOfAVersionCoversItsRaidRow)
{
    struct Case {
        int version;
        uint64_t sectors;
    } cases[] = {{1, 2634660}, {2, 6281415}, {6, 9430155}, {7, 9437184},
                 {0, 9437184}, {3, 9437184}, {5, 9437184}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(KESTPartitionReservedSizeGet(c.version), c.sectors);
    }
    for (int version : {1, 2, 6, 7}) {
        SCOPED_TRACE(version);
        int index = KESTPartitionLayoutIndex(version, 1);
        // The index is -1 when there is no row, and the next line would then read before the
        // array.
        ASSERT_GE(index, 0);
        const KEST_PARTITION_LAYOUT &row = gKESTPartitionLayout[index];
        EXPECT_EQ(row.part[0].start + row.part1Size + row.part2Size + row.dataGap,
                  KESTPartitionReservedSizeGet(version));
        // Partition 2 follows partition 1 in every row.
        EXPECT_EQ(row.part[1].start, row.part[0].start + row.part[0].size);
    }
}

TEST(PartitionTableType, FromTheSignatureAndAProtectiveEntry)
{
    // Byte offset and value of an entry's type: the four entries start at byte 446, take 16 bytes
    // each and keep the type at byte 4. Entry 2, the third, gives 446 + 32 + 4 = 482.
    auto entryType = [](int entry, unsigned char type) {
        return std::pair<uint64_t, std::string>(446 + 16 * entry + 4,
                                                std::string(1, static_cast<char>(type)));
    };
    // The last two bytes of the 512-byte first sector. Without them the entries do not count, not
    // even a protective 0xEE one.
    const std::pair<uint64_t, std::string> signature = {510, "\x55\xAA"};
    struct Case {
        const char *name;
        std::vector<std::pair<uint64_t, std::string>> bytes;
        int type;
    } cases[] = {
        {"blank", {}, KEST_PARTITION_TABLE_NONE},
        {"signature", {signature}, KEST_PARTITION_TABLE_MSDOS},
        {"a Linux entry", {signature, entryType(0, 0x83)}, KEST_PARTITION_TABLE_MSDOS},
        {"protective entry 1", {signature, entryType(0, 0xEE)}, KEST_PARTITION_TABLE_GPT},
        {"protective entry 3",
         {signature, entryType(0, 0x83), entryType(2, 0xEE)},
         KEST_PARTITION_TABLE_GPT},
        {"protective entry 4", {signature, entryType(3, 0xEE)}, KEST_PARTITION_TABLE_GPT},
        {"protective entry without signature", {entryType(0, 0xEE)}, KEST_PARTITION_TABLE_NONE},
        {"signature bytes swapped", {{510, "\xAA\x55"}}, KEST_PARTITION_TABLE_NONE},
        {"0xEE beside a type byte", {signature, {446 + 3, "\xEE"}}, KEST_PARTITION_TABLE_MSDOS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image has to start blank for each case: a signature left from the one before would
        // turn the cases that expect no table into MS-DOS or GPT.
        MakeDiskImage("/dev/sdb", 4 * kGiB);
        for (const auto &[offset, bytes] : c.bytes) {
            WriteAt("/dev/sdb", offset, bytes);
        }
        int type = 0;
        ASSERT_EQ(KESTPartitionTableTypeGet("/dev/sdb", &type), 0);
        EXPECT_EQ(type, c.type);
        // The type found is logged at error level even though the call succeeds.
        EXPECT_TRUE(SyslogLike(LOG_ERR,
                               "partition_table_type_get.cpp:%d pTable " + std::to_string(c.type)));
    }
    // A null path and a device that cannot be read both return -1, but they leave different log
    // lines, so each is checked on its own.
    int type = 0;
    EXPECT_EQ(KESTPartitionTableTypeGet(nullptr, &type), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "partition_table_type_get.cpp:%d KESTReadOneSectorF"));
    EXPECT_EQ(KESTPartitionTableTypeGet("/dev/sdz", &type), -1);
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "partition_table_type_get.cpp:%d KESTReadOneSectorFromDev "
                           "failed. szDevPath=[/dev/sdz], errno=[0x%d]"));
}

const Partitions kRaidSystem6 = {{1, 63, 4980087, 0xfd}, {2, 4980150, 4192965, 0xfd}};
const Partitions kPlainSystem6 = {{1, 63, 4980087, 0x83}, {2, 4980150, 4192965, 0x82}};

// Disks at /dev/<name> shown under /sys/block, and md0's members.
struct SystemDisks {
    std::vector<std::pair<std::string, Partitions>> disks;
    std::vector<std::string> md0;  // "sda1"
};

// Clears /sys/block first so that a case sees only its own disks and members. Images in /dev from
// earlier cases are not removed here; a disk counts as present through its /sys/block entry. An
// array member is a directory such as md0/md/dev-sda1, named after the partition and not the disk.
void LayOut(const SystemDisks &system)
{
    SysRemove("/sys/block");
    for (const auto &[name, partitions] : system.disks) {
        MakeDisk(name, 16 * kGiB, partitions);
        AddSysBlockEntry(name);
    }
    for (const std::string &member : system.md0) {
        SysDirMake("/sys/block/md0/md/dev-" + member);
    }
}

struct SysVersionCase {
    const char *name;
    SystemDisks system;
    int version;
};

void ExpectSysVersions(const std::vector<SysVersionCase> &cases)
{
    for (const SysVersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        LayOut(c.system);
        // Starts at 0, which no case expects, so even the fallback of 7 must have been written by
        // the call.
        int version = 0;
        ASSERT_EQ(KESTPartitionSysVersionGet(&version), 0);
        EXPECT_EQ(version, c.version);
    }
}

// Goes through the members of md0 and takes the first whose disk has a known layout, passing over
// blank ones. If none has, the call still succeeds and reports version 7, so a caller cannot tell
// a recognised layout 7 from the fallback.
TEST(PartitionSysVersion, FromTheFirstRecognisedMemberOfTheSystemArray)
{
    SetUpModel({});
    ExpectSysVersions({
        {"members of layout 7",
         {{{"sda", kRaidSystem7}, {"sdb", kRaidSystem7}}, {"sda1", "sdb1"}},
         7},
        {"a member of layout 6", {{{"sda", kRaidSystem6}}, {"sda1"}}, 6},
        {"a blank member and one of layout 6",
         {{{"sda", {}}, {"sdb", kRaidSystem6}}, {"sda1", "sdb1"}},
         6},
        // Members are read as RAID members.
        {"a member with layout 6 of a model without RAID", {{{"sda", kPlainSystem6}}, {"sda1"}}, 7},
        // With members, the other internal disks do not count.
        {"no recognised member", {{{"sda", {}}, {"sdb", kRaidSystem6}}, {"sda1"}}, 7},
        {"no disk", {{}, {}}, 7},
    });
    EXPECT_EQ(KESTPartitionSysVersionGet(nullptr), -1);
}

TEST(PartitionSysVersion, WithoutRaidFromTheFirstRecognisedInternalDisk)
{
    // No RAID here, so tables with type 0xfd are not recognised and the fallback of 7 applies. The
    // model's port settings make sda to sdd internal; sde is a USB disk, and its layout 6 must not
    // count.
    SetUpModel({false});
    ExpectSysVersions({
        {"an internal disk of layout 6", {{{"sdb", kPlainSystem6}}, {}}, 6},
        {"a blank disk first", {{{"sda", {}}, {"sdc", kPlainSystem6}}, {}}, 6},
        {"RAID partitions", {{{"sda", kRaidSystem6}}, {}}, 7},
        {"a USB disk", {{{"sde", kPlainSystem6}}, {}}, 7},
        {"none", {{}, {}}, 7},
    });
}

// Each disk must be recognised and have the version of those before it. One that fails, wherever
// it stands in the list, makes the whole call return -1, and the log names it.
TEST(PartitionLayoutGetByDisk, TheVersionEveryListedDiskShares)
{
    SetUpModel({});
    MakeDisk("sdb", 16 * kGiB, kRaidSystem7);
    MakeDisk("sdc", 16 * kGiB, kRaidSystem7);
    MakeDisk("sdd", 16 * kGiB, {{1, 63, 4980087, 0xfd}, {2, 4980150, 4192965, 0xfd}});
    // Has the right starts and sizes, but the types 0x83 and 0x82 of a model without RAID, so this
    // RAID model does not recognise it.
    MakeDisk("sde", 16 * kGiB, kPlainSystem7);
    struct Case {
        std::vector<const char *> disks;
        int result;
        int version;
        const char *log;
    } cases[] = {
        {{"sdb"}, 0, 7, nullptr},
        {{"/dev/sdb", "sdc"}, 0, 7, nullptr},
        {{"sdd"}, 0, 6, nullptr},
        {{"sdb", "sdd"},
         -1,
         0,
         "Partition layout is not the same of disk 'sdd' (layout version: 6), last version "
         "layout is '7'"},
        {{"sdb", "sdc", "sde"}, -1, 0, "Partition layout is not recognized on disk 'sde'"},
        {{"sdz", "sdb"}, -1, 0, "Partition layout is not recognized on disk 'sdz'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disks.back());
        PQLIBSZLIST list = QLIBCSzListAlloc(0);
        for (const char *disk : c.disks) {
            ASSERT_GE(QLIBCSzListPush(&list, disk), 0);
        }
        // Stays -7 on failure, even if earlier disks in the list already agreed on a version.
        int version = -7;
        EXPECT_EQ(KESTPartitionLayoutGetByDisk(list, &version), c.result);
        EXPECT_EQ(version, c.result == 0 ? c.version : -7);
        if (c.log != nullptr) {
            EXPECT_TRUE(
                SyslogLike(LOG_ERR, std::string("partition_layout_get_by_disk.cpp:%d ") + c.log));
        }
        QLIBCSzListFree(list);
    }
    PQLIBSZLIST empty = QLIBCSzListAlloc(0);
    int version = -7;
    // An empty list and a null one are the same error. The casts give both elements one type,
    // which the braced list needs. The error code is reset in each round, or the second could pass
    // on what the first had set.
    for (const QLIBSZLIST *list :
         {static_cast<const QLIBSZLIST *>(empty), static_cast<const QLIBSZLIST *>(nullptr)}) {
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTPartitionLayoutGetByDisk(list, &version), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(version, -7);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "partition_layout_get_by_disk.cpp:%d BAD PARAMETERS"));
    QLIBCSzListFree(empty);
}

}  // namespace
