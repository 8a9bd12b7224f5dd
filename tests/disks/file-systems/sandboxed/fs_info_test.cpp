// Mounted file systems as the mount table and statfs describe them.

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <vector>

#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_szlist.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::MountImageVolume;
using kest::test::MountVolume;

namespace {

constexpr uint64_t kMiB = 1ull << 20;

struct ListDeleter {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};
using List = std::unique_ptr<QLIBSZLIST, ListDeleter>;

// Push takes the address of the pointer and so can replace it. The unique_ptr therefore takes over
// only after the last push, when the pointer is final.
List MakeList(const std::vector<std::string> &items)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    for (const std::string &item : items) {
        EXPECT_GE(QLIBCSzListPush(&list, item.c_str()), 0);
    }
    return List(list);
}

// Keeps the list order, which the enumeration tests compare as well.
std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.push_back(QLIBCSzListItem(list, i));
    }
    return items;
}

struct InfoDeleter {
    void operator()(FS_INFO *info) const { FSInfoFree(info); }
};
using Info = std::unique_ptr<FS_INFO, InfoDeleter>;

// The records of FSInfoGetAll, one per list item (null for an empty slot).
std::vector<Info> GetAll(const std::vector<std::string> &mountPoints, int *count)
{
    List list = MakeList(mountPoints);
    // The null start value lets the check below tell whether an array was handed out at all.
    FS_INFO **slots = nullptr;
    *count = FSInfoGetAll(list.get(), &slots);
    std::vector<Info> records;
    if (slots != nullptr) {
        for (size_t i = 0; i < mountPoints.size(); ++i) {
            // Null slots are taken over too, so a record's index stays the index of its mount
            // point in the list.
            records.emplace_back(slots[i]);
        }
        // The array and the records are separate allocations. Only the array goes here; each
        // record now belongs to its Info.
        free(slots);
    }
    return records;
}

TEST(FSInfo, DescribesAVolume)
{
    MountVolume("/volume1", 64 * kMiB, "/dev/md2");
    // Three MiB in use make the available space differ from the total, so swapped fields would
    // show.
    kest::test::WriteFile("/volume1/share/fill", std::string(3 * kMiB, 'x'));
    FS_INFO *raw = nullptr;
    ASSERT_EQ(FSInfoGet("/volume1", &raw), 1);
    // Ownership passes to Info at once, so the record is freed even if an assertion below ends the
    // test.
    Info info(raw);
    ASSERT_NE(info, nullptr);
    struct statfs st;
    ASSERT_EQ(statfs("/volume1", &st), 0);
    EXPECT_STREQ(info->szMountPoint, "/volume1");
    EXPECT_STREQ(info->szDevice, "/dev/md2");
    // The block count is widened before the multiplication, so the product can't overflow where
    // the statfs fields are 32 bits wide. Nothing is written between the two readings, so they can
    // be compared exactly.
    EXPECT_EQ(info->ullAvail, static_cast<uint64_t>(st.f_bavail) * st.f_bsize);
    EXPECT_EQ(info->ullTotal, 64 * kMiB);
    EXPECT_EQ(info->access, KEST_FS_ACCESS_RW);
    EXPECT_EQ(info->fsId, KEST_FS_EXT3);
}

TEST(FSInfo, TellsKindAndAccessOfEachMount)
{
    MountVolume("/volume1", 8 * kMiB);
    MountImageVolume("/volume2", 16 * kMiB, "ext4", "/dev/md3");
    // An ext2 volume has no id of its own and is reported as ext3, while ext4 is told apart.
    MountImageVolume("/volume3", 16 * kMiB, "ext2");
    MountVolume("/volume4", 8 * kMiB);
    // Remounting read-only changes only the access in the record; the kind stays the same as for
    // /volume1.
    kest::test::RemountVolume("/volume4", true);
    const struct {
        const char *mountPoint;
        int fsId;
        int access;
    } cases[] = {
        {"/volume1", KEST_FS_EXT3, KEST_FS_ACCESS_RW},
        {"/volume2", KEST_FS_EXT4, KEST_FS_ACCESS_RW},
        {"/volume3", KEST_FS_EXT3, KEST_FS_ACCESS_RW},
        {"/volume4", KEST_FS_EXT3, KEST_FS_ACCESS_RO},
        {"/proc/sys/kernel", KEST_FS_EXT3, KEST_FS_ACCESS_RW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mountPoint);
        FS_INFO *raw = nullptr;
        ASSERT_EQ(FSInfoGet(c.mountPoint, &raw), 1);
        Info info(raw);
        EXPECT_EQ(info->fsId, c.fsId);
        EXPECT_EQ(info->access, c.access);
    }
    FS_INFO *raw = nullptr;
    ASSERT_EQ(FSInfoGet("/volume2", &raw), 1);
    EXPECT_STREQ(raw->szDevice, "/dev/md3");
    FSInfoFree(raw);
}

TEST(FSInfo, GivesNoRecordForPlainDirectoriesOrUnknownKinds)
{
    MountVolume("/volume1", 8 * kMiB);
    kest::test::WriteFile("/volume1/share/file", "");
    // Three different reasons for no record: a directory inside a volume, a path where nothing is
    // mounted, and a real mount whose kind has no id.
    const char *paths[] = {"/volume1/share", "/volume9", "/proc"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        // The pointer must be reset to null even though nothing was found. The result 0 is no
        // failure; missing arguments give -1.
        FS_INFO *info = reinterpret_cast<FS_INFO *>(1);
        EXPECT_EQ(FSInfoGet(path, &info), 0);
        EXPECT_EQ(info, nullptr);
    }
}

TEST(FSInfo, FillsTheSlotsOfAListInAnyOrder)
{
    MountVolume("/volume1", 8 * kMiB, "/dev/md2");
    MountVolume("/volume2", 16 * kMiB, "/dev/md3");
    int count = 0;
    // The list names the volumes in the opposite order of mounting, with two entries between them
    // that have no record. Slots follow the list, so the volumes land in 0 and 3, and the count is
    // 2, the number of filled slots and not the length of the list.
    auto records = GetAll({"/volume2", "/proc", "/volume9", "/volume1"}, &count);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_NE(records[0], nullptr);
    EXPECT_STREQ(records[0]->szDevice, "/dev/md3");
    EXPECT_EQ(records[0]->ullTotal, 16 * kMiB);
    EXPECT_EQ(records[1], nullptr);
    EXPECT_EQ(records[2], nullptr);
    ASSERT_NE(records[3], nullptr);
    EXPECT_STREQ(records[3]->szDevice, "/dev/md2");

    // The assignment frees the records of the first call. An empty list is valid and gives 0, not
    // an error.
    records = GetAll({}, &count);
    EXPECT_EQ(count, 0);
}

// The mount table holds both mounts, the later one covering the earlier. The slot must end up with
// the later one, and the count stays 1 because it counts slots and not table lines.
TEST(FSInfo, ALaterMountAtTheSamePlaceReplacesTheEarlierRecord)
{
    MountVolume("/volume1", 8 * kMiB, "/dev/md2");
    MountVolume("/volume1", 16 * kMiB, "/dev/md9");
    int count = 0;
    auto records = GetAll({"/volume1"}, &count);
    EXPECT_EQ(count, 1);
    ASSERT_NE(records[0], nullptr);
    EXPECT_STREQ(records[0]->szDevice, "/dev/md9");
    EXPECT_EQ(records[0]->ullTotal, 16 * kMiB);
}

TEST(FSInfo, MissingArgumentsFail)
{
    List list = MakeList({"/"});
    FS_INFO **slots = nullptr;
    EXPECT_EQ(FSInfoGetAll(nullptr, &slots), -1);
    EXPECT_EQ(FSInfoGetAll(list.get(), nullptr), -1);
    // Each of the two failed FSInfoGetAll calls must have logged an error by now.
    EXPECT_TRUE(kest::test::SyslogTexts(LOG_ERR).size() >= 2);
    FS_INFO *info = nullptr;
    EXPECT_EQ(FSInfoGet(nullptr, &info), -1);
    EXPECT_EQ(FSInfoGet("/", nullptr), -1);
    FSInfoFree(nullptr);
}

// The mounts are picked to test the filter: one is read-only, two only begin like /volume1 or
// /volume, and /data/volume3 has the word in the middle of its path.
class FSPathEnum : public testing::Test {
protected:
    void SetUp() override
    {
        MountVolume("/volume1", 8 * kMiB);
        MountVolume("/volume2", 8 * kMiB);
        kest::test::RemountVolume("/volume2", true);
        MountVolume("/volumeUSB1/usbshare", 8 * kMiB);
        MountVolume("/volume10", 8 * kMiB);
        MountVolume("/data/volume3", 8 * kMiB);
    }
};

TEST_F(FSPathEnum, ListsTheVolumesByPrefixAndAccess)
{
    const struct {
        // Mask 0 sets no condition on access, so it gives the same paths as both bits together.
        int mask;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"/volume1", "/volume2", "/volumeUSB1/usbshare", "/volume10"}},
        {KEST_FS_FILTER_RW, {"/volume1", "/volumeUSB1/usbshare", "/volume10"}},
        {KEST_FS_FILTER_RO, {"/volume2"}},
        {KEST_FS_FILTER_RW | KEST_FS_FILTER_RO,
         {"/volume1", "/volume2", "/volumeUSB1/usbshare", "/volume10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        // The prefix is compared as plain text from the start of the path, so /volumeUSB1/usbshare
        // and /volume10 match while /data/volume3 doesn't.
        FS_PATH_FILTER filter = {"/volume", c.mask};
        List list = MakeList({});
        // The enumeration may replace the list through the pointer's address, so ownership is
        // given up before the call and taken back with whatever pointer it leaves.
        PQLIBSZLIST raw = list.release();
        ASSERT_EQ(KESTFSPathEnum(&filter, &raw), 0);
        list.reset(raw);
        EXPECT_EQ(Items(list.get()), c.expected);
    }
}

TEST_F(FSPathEnum, AppendsEveryMountWithoutAFilter)
{
    // An entry already in the list must stay in front, since the call appends.
    PQLIBSZLIST raw = MakeList({"first"}).release();
    ASSERT_EQ(KESTFSPathEnum(nullptr, &raw), 0);
    List list(raw);
    auto items = Items(list.get());
    // That is "first", the fixture's five mounts and at least one of the system's own. It also
    // makes the step back by five below valid.
    ASSERT_GT(items.size(), 6u);
    EXPECT_EQ(items[0], "first");
    // The table lists mounts from oldest to newest, so those of the fixture stand at the end.
    std::vector<std::string> tail(items.end() - 5, items.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"/volume1", "/volume2", "/volumeUSB1/usbshare",
                                              "/volume10", "/data/volume3"}));
    EXPECT_NE(std::find(items.begin(), items.end(), "/proc"), items.end());

    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTFSPathEnum(nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(FSHasMountPoint, FindsMountsAtOrBelowADirectory)
{
    // /volume1 is only a directory here, so a hit on it can come from nothing but the mount below
    // it.
    kest::sandbox::MakeDirs("/volume1");
    MountVolume("/volume1/iso", 8 * kMiB);
    MountVolume("/volume10", 8 * kMiB);
    // Whole path components must match: /volume1/is doesn't find /volume1/iso, and /volume doesn't
    // find /volume1. A slash at the end makes no difference.
    const struct {
        const char *dir;
        int found;
    } cases[] = {
        {"/volume1/", 1},    {"/volume1", 1},
        {"/volume1/iso", 1}, {"/volume1/iso/", 1},
        {"/volume1/is", 0},  {"/volume1/iso2", 0},
        {"/volume", 0},      {"/volume10/", 1},
        {"/volume100", 0},   {"/", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(KESTFSHasMountPoint(c.dir), c.found);
    }
    ASSERT_EQ(umount("/volume1/iso"), 0);
    // /volume10 is still mounted, but sharing the leading text doesn't put it below /volume1.
    EXPECT_EQ(KESTFSHasMountPoint("/volume1"), 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTFSHasMountPoint(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

}  // namespace
