// Disk positions and the list of disks that carry swap.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "disks/sandboxed/ebox_fixture.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Internal bays a to h, USB ports q to t, eSATA ports i and q to r, a cache
// port y.
void SetMasks()
{
    // Bit n of a mask stands for the letter n places after a. So 0xf0000 sets bits 16 to 19, which
    // are q to t, 0x30100 sets bits 8, 16 and 17, which are i, q and r, and 0x1000000 sets bit 24,
    // which is y. The letters q and r are in both the USB and the eSATA mask on purpose: sdr must
    // come out as eSATA.
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf", {{"usbportcfg", "0xf0000"},
                                                              {"esataportcfg", "0x30100"},
                                                              {"internalportcfg", "0xff"},
                                                              {"cacheportcfg", "0x1000000"}});
}

// The tables below fill this by position, so the order of the fields matters. A unit of 0 means
// the disk is in no expansion unit; otherwise it is the number of the port's letter, counted from
// a as 1.
struct Position {
    int index;
    int type;
    int unit;
    int partNo;
};

// Checks all four fields of one parsed name. A failed ASSERT leaves only this helper, so the
// caller's loop still goes on to its next case.
void ExpectPosition(const char *disk, const Position &position)
{
    SCOPED_TRACE(disk);
    // No case expects -9, so a field the parser leaves unset shows up as a mismatch.
    KEST_DISK_PATH path = {-9, -9, -9, -9};
    ASSERT_EQ(KESTDiskPathParse(disk, &path), 0);
    EXPECT_EQ(path.diskIndex, position.index);
    EXPECT_EQ(path.diskType, position.type);
    EXPECT_EQ(path.unitLetter, position.unit);
    EXPECT_EQ(path.partNo, position.partNo);
}

TEST(DiskPathParse, GivesIndexTypeUnitAndPartition)
{
    SetMasks();
    // The listed names begin with /dev/sdi, and this is what turns the plain sdi below from an
    // eSATA disk into one of a unit.
    WriteFile("/sys/class/scsi_host/host2/kest_pm_info",
              "kest_device_list=/dev/sdia,/dev/sdib,/dev/sdic\n");
    // The index is the letter's place in the alphabet and the partition is the number after it, 0
    // when there is none: /dev/sdc3 gives index 3 and partition 3, sda10 gives index 1 and
    // partition 10. A leading /dev/ makes no difference.
    const struct {
        const char *disk;
        Position position;
    } cases[] = {
        {"/dev/sdc3", {3, KEST_DISK_TYPE_INTERNAL, 0, 3}},
        {"sdc", {3, KEST_DISK_TYPE_INTERNAL, 0, 0}},
        {"sda10", {1, KEST_DISK_TYPE_INTERNAL, 0, 10}},
        {"/dev/sdt1", {20, KEST_DISK_TYPE_USB, 0, 1}},
        {"sdr", {18, KEST_DISK_TYPE_ESATA, 0, 0}},
        {"sdy", {25, KEST_DISK_TYPE_CACHE, 0, 0}},
        {"sdz2", {26, KEST_DISK_TYPE_INTERNAL, 0, 2}},  // no mask: taken as internal
        {"kestboot1", {11, KEST_DISK_TYPE_INTERNAL, 0, 1}},
        // The eSATA port of a unit: its letter is its index too.
        {"sdi", {9, KEST_DISK_TYPE_EUNIT, 9, 0}},
        {"/dev/sdi", {9, KEST_DISK_TYPE_EUNIT, 9, 0}},
    };
    for (const auto &c : cases) {
        ExpectPosition(c.disk, c.position);
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "disk_path_parse.cpp:%d Unknown diskType"));
}

TEST(DiskPathParse, RefusesNamesOfNoPort)
{
    SetMasks();
    // The long number after sda does not fit an int, so it must be refused rather than wrapped
    // into some other partition. The empty string has no name to parse at all.
    for (const char *disk : {"hda", "md0", "/dev/loop0", "sda99999999999", ""}) {
        SCOPED_TRACE(disk);
        KEST_DISK_PATH path = {-9, -9, -9, -9};
        // Cleared in each turn, so that the code read below comes from this call and not from the
        // disk before it.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTDiskPathParse(disk, &path), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        // A refused name must leave the caller's struct as it was.
        EXPECT_EQ(path.diskIndex, -9);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "disk_path_parse.cpp:%d bad paramters: unknown device, disk path: md0"));
    KEST_DISK_PATH path;
    EXPECT_EQ(KESTDiskPathParse(nullptr, &path), -1);
    EXPECT_EQ(KESTDiskPathParse("sda", nullptr), -1);
}

TEST(DiskGetCnrIdxShift, ADiskInNoUnitSitsInContainerZeroAtItsIndex)
{
    SetMasks();
    int container = -9;
    int slot = -9;
    // With no unit's disk list written, the container is 0 and the slot is the index from the
    // disk's letter, c being 3.
    ASSERT_EQ(KESTDiskGetCnrIdxShift("/dev/sdc3", "/dev/sdc3", &container, &slot), 0);
    EXPECT_EQ(container, 0);
    EXPECT_EQ(slot, 3);
    // A missing output pointer, a missing name and an unknown name all fail with -1.
    EXPECT_EQ(KESTDiskGetCnrIdxShift("sdc", "sdc", nullptr, &slot), -1);
    EXPECT_EQ(KESTDiskGetCnrIdxShift(nullptr, "sdc", &container, &slot), -1);
    EXPECT_EQ(KESTDiskGetCnrIdxShift("hda", "hda", &container, &slot), -1);
}

// Follows two files that must agree: the swap_disks line in /etc/kestinfo.conf and the bare list
// in /tmp/swap_disks. Each entry is a disk index, not a device name.
class SwapDisks : public testing::Test {
protected:
    void SetUp() override
    {
        SetMasks();
        // The hostname line is there to show that edits of swap_disks keep the other settings byte
        // for byte.
        WriteFile("/etc/kestinfo.conf", "hostname=\"kest\"\n");
    }

    static std::string Settings() { return ReadFile("/etc/kestinfo.conf"); }

    // The listed indexes in ascending order.
    static std::string Sorted(const std::string &value)
    {
        // Takes a list with single spaces between the numbers. For "3 1" the first turn reads 3
        // and moves to offset 2; the second finds no further space, reads 1 and ends the loop. Two
        // spaces in a row would hand std::stoi an empty string, which throws.
        std::vector<int> indexes;
        for (size_t at = 0; at < value.size();) {
            size_t end = value.find(' ', at);
            indexes.push_back(std::stoi(value.substr(at, end - at)));
            at = end == std::string::npos ? value.size() : end + 1;
        }
        // Sorted as numbers, so 10 would come after 9 and not after 1.
        std::sort(indexes.begin(), indexes.end());
        std::string text;
        for (int index : indexes) {
            // The space goes in front of each index but the first, so the text has none at either
            // end.
            text += (text.empty() ? "" : " ") + std::to_string(index);
        }
        return text;
    }
};

TEST_F(SwapDisks, AddsAndRemovesDisksByIndex)
{
    ASSERT_EQ(KESTDiskAssignToSwap("sdc", KEST_SWAP_ADD), 0);
    ASSERT_EQ(KESTDiskAssignToSwap("/dev/sda", KEST_SWAP_ADD), 0);
    // New indexes go to the end, so sdc (3) stays ahead of sda (1); the list is not sorted.
    EXPECT_EQ(Settings(), "hostname=\"kest\"\nswap_disks=\"3 1\"\n");
    EXPECT_EQ(ReadFile("/tmp/swap_disks"), "3 1");

    // A disk already listed, and a disk not listed removed: the same bytes.
    ASSERT_EQ(KESTDiskAssignToSwap("sdc1", KEST_SWAP_ADD), 0);
    // sdd has index 4, which is not in the list. Removing it still counts as success.
    ASSERT_EQ(KESTDiskAssignToSwap("sdd", KEST_SWAP_REMOVE), 0);
    // An action of 7 is accepted with 0 as well, but it must not act as an add, or 4 would appear
    // in the list.
    ASSERT_EQ(KESTDiskAssignToSwap("sdd", 7), 0);
    EXPECT_EQ(Settings(), "hostname=\"kest\"\nswap_disks=\"3 1\"\n");

    ASSERT_EQ(KESTDiskAssignToSwap("sdc", KEST_SWAP_REMOVE), 0);
    EXPECT_EQ(Settings(), "hostname=\"kest\"\nswap_disks=\"1\"\n");
    EXPECT_EQ(ReadFile("/tmp/swap_disks"), "1");
    // The last one: no empty value, and no copy that would keep it listed.
    ASSERT_EQ(KESTDiskAssignToSwap("sda", KEST_SWAP_REMOVE), 0);
    EXPECT_EQ(Settings(), "hostname=\"kest\"\n");
    EXPECT_FALSE(Exists("/tmp/swap_disks"));
    // 2 says there is no list to answer from, while 0 would say there is a list and the disk is
    // not on it.
    EXPECT_EQ(KESTDiskIsAssignedToSwap("sda"), 2);
}

TEST_F(SwapDisks, ReadsTheListTheOtherComponentsWrote)
{
    // The doubled space must not yield an empty entry, and it must not survive: taking out 2
    // leaves just "4". There is no copy in /tmp here, so the list has to come from the settings.
    WriteFile("/etc/kestinfo.conf", "swap_disks=\"2  4\"\n");
    ASSERT_EQ(KESTDiskAssignToSwap("sdb", KEST_SWAP_REMOVE), 0);
    EXPECT_EQ(Settings(), "swap_disks=\"4\"\n");
}

TEST_F(SwapDisks, OnlyInternalDisksAreListed)
{
    // By the masks sdt is USB and sdr is eSATA, and hda is no known name. The cast is needed
    // because the braces must hold a single type for the loop to deduce, and a bare nullptr has
    // its own.
    for (const char *disk : {"sdt", "sdr", "hda", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(disk ? disk : "null");
        EXPECT_EQ(KESTDiskAssignToSwap(disk, KEST_SWAP_ADD), -1);
    }
    // A refused disk must not leave even an empty swap_disks line behind.
    EXPECT_EQ(Settings(), "hostname=\"kest\"\n");
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "swap_disks.h:%d Failed to parse disk hda topology"));
}

TEST_F(SwapDisks, TellsWhetherADiskIsListed)
{
    EXPECT_EQ(KESTDiskIsAssignedToSwap("sdc"), 2);  // no list yet
    ASSERT_EQ(KESTDiskAssignToSwap("sdc", KEST_SWAP_ADD), 0);
    ASSERT_EQ(KESTDiskAssignToSwap("sda", KEST_SWAP_ADD), 0);
    // The list is "3 1" at this point. sda5 counts as its disk, index 1; sdb, index 2, is absent.
    // The USB and eSATA disks get a plain 0, while a name that cannot be parsed is an error, -1.
    const struct {
        const char *disk;
        int answer;
    } cases[] = {
        {"sdc", 1}, {"/dev/sda5", 1}, {"sdb", 0}, {"sdt", 0}, {"sdr", 0}, {"hda", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        EXPECT_EQ(KESTDiskIsAssignedToSwap(c.disk), c.answer);
    }
    EXPECT_EQ(KESTDiskIsAssignedToSwap(nullptr), -1);
}

TEST_F(SwapDisks, TheSettingsStandInForAMissingCopyInTheFirstCallOnly)
{
    WriteFile("/etc/kestinfo.conf", "swap_disks=\"2\"\n");
    EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 1);
    EXPECT_EQ(ReadFile("/tmp/swap_disks"), "2");  // published for the next callers
    // The settings still list 2, yet the next answer is 2 for "no list": once the process has made
    // its first call, a missing copy is no longer filled from the settings.
    unlink("/tmp/swap_disks");
    EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 2);
}

TEST_F(SwapDisks, AListAnotherUserLaidIsPutAsideAndTheSettingsAnswer)
{
    WriteFile("/etc/kestinfo.conf", "swap_disks=\"2\"\n");
    // Uses up the first call, so the answers in the loop cannot come from the fallback that only a
    // first call has.
    EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 1);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        unlink("/tmp/swap_disks");
        // This list says the opposite of the settings: it has sda (1) and lacks sdb (2). The
        // answers below therefore show which of the two was used.
        WriteFile("/tmp/swap_disks", "1 3");
        // Only the owner marks the file as foreign, and changing it needs root. The test stops
        // here if that fails, since the list would then be an accepted one.
        ASSERT_EQ(chown("/tmp/swap_disks", 65534, 65534), 0);
        EXPECT_EQ(KESTDiskIsAssignedToSwap("sda"), 0);
        EXPECT_EQ(KESTDiskIsAssignedToSwap("sdb"), 1);
        // The foreign file has been replaced by the list from the settings. The second turn shows
        // that this works each time and not just once.
        EXPECT_EQ(ReadFile("/tmp/swap_disks"), "2");
    }
}

// Eight processes each read, change and write the same list. Without exclusion between them, a
// writer could put back a list read before another's change and drop that disk.
TEST_F(SwapDisks, ConcurrentWritersLoseNoDisk)
{
    const char *disks[] = {"sda", "sdb", "sdc", "sdd", "sde", "sdf", "sdg1", "sdh"};
    // sdd is listed beforehand, so one of the children adds a disk that is already there and must
    // not double it.
    ASSERT_EQ(KESTDiskAssignToSwap("sdd", KEST_SWAP_ADD), 0);
    std::vector<pid_t> children;
    for (const char *disk : disks) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The exit code carries the result, because a failed expectation in the child would
            // not reach the parent. _exit also keeps the child from running the parent's exit
            // handlers and flushing its copied output buffers.
            _exit(KESTDiskAssignToSwap(disk, KEST_SWAP_ADD) == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each disk once, whatever order the writers took turns in.
    std::string listed = ReadFile("/tmp/swap_disks");
    // The order depends on which writer came first, so the settings are compared with the copy,
    // and only the sorted form with fixed numbers.
    EXPECT_EQ(Settings(), "hostname=\"kest\"\nswap_disks=\"" + listed + "\"\n");
    EXPECT_EQ(Sorted(listed), "1 2 3 4 5 6 7 8");
}

}  // namespace

namespace {

// A QR1811 unit behind the eSATA port g: host2 its first chip (sdga to sdgc),
// host3 the cascaded one (sdgd to sdgf); the unit is the second in order.
class UnitDisk : public kest::test::EBoxTest {
protected:
    void SetUp() override
    {
        EBoxTest::SetUp();
        // 0x40 is bit 6, the letter g, the only eSATA port here. Bays a to d are internal.
        kest::test::WriteSettings(
            "/etc.defaults/kestinfo.conf",
            {{"usbportcfg", "0xf0000"}, {"esataportcfg", "0x40"}, {"internalportcfg", "0xf"}});
        // sdg stands second, and this is why its disks are expected in container 2.
        kest::test::UnitSequenceWrite("sdh,sdg");
    }

    // Adds the unit as two SCSI hosts with three disks each. The power input is given to both
    // chips alike.
    static void AddQR1811(bool powerOn = true)
    {
        kest::test::ChipInfo chip;
        chip.unique = "QR1811";
        chip.disks = "/dev/sdga,/dev/sdgb,/dev/sdgc";
        kest::gpiosim::Chip state;
        state.inputs.powerOn = powerOn;
        kest::test::ScsiHostAdd(2, kest::test::ChipInfoLines(chip), state);
        // The same struct is used again, so the second chip differs from the first only in emid
        // and its disks.
        chip.emid = "1";
        chip.disks = "/dev/sdgd,/dev/sdge,/dev/sdgf";
        kest::test::ScsiHostAdd(3, kest::test::ChipInfoLines(chip), state);
    }
};

TEST_F(UnitDisk, IsPlacedByItsPlaceInTheUnitsList)
{
    AddQR1811();
    // Indexes run on from the first chip to the second: sdgc is the third disk of host2, sdgd
    // comes next as 4 and sdgf ends at 6. The unit is 7 for the port letter g, not the unit's
    // place in the sequence.
    const struct {
        const char *disk;
        Position position;
    } cases[] = {
        {"sdgc", {3, KEST_DISK_TYPE_EUNIT, 7, 0}},
        {"/dev/sdgd", {4, KEST_DISK_TYPE_EUNIT, 7, 0}},
        // A partition sits where its disk does.
        {"/dev/sdgf1", {6, KEST_DISK_TYPE_EUNIT, 7, 1}},
        {"sdg", {7, KEST_DISK_TYPE_EUNIT, 7, 0}},
        {"sdgz", {7, KEST_DISK_TYPE_ESATA, 0, 0}},  // on the port, in no unit
    };
    for (const auto &c : cases) {
        ExpectPosition(c.disk, c.position);
    }
}

TEST_F(UnitDisk, SitsInItsUnitsContainerAtItsSlot)
{
    AddQR1811();
    // The slot follows the disk and not its partition: /dev/sdgf3 is in slot 6. sdgz is in no
    // unit's list, so it falls back to container 0 with the index of its port, 7.
    const struct {
        const char *disk;
        int container;
        int slot;
    } cases[] = {
        {"sdgd", 2, 4}, {"/dev/sdga", 2, 1}, {"/dev/sdgf3", 2, 6}, {"sdgz", 0, 7}, {"sdb", 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disk);
        int container = -9;
        int slot = -9;
        ASSERT_EQ(KESTDiskGetCnrIdxShift(c.disk, c.disk, &container, &slot), 0);
        EXPECT_EQ(container, c.container);
        EXPECT_EQ(slot, c.slot);
    }
}

TEST_F(UnitDisk, OfAUnitThatIsOffHasNoPlace)
{
    AddQR1811(false);
    int container = -9;
    int slot = -9;
    EXPECT_EQ(KESTDiskGetCnrIdxShift("sdgd", "sdgd", &container, &slot), -1);
    // The failure must leave the container as the caller set it.
    EXPECT_EQ(container, -9);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "disk_get_cnr_idx_shift.cpp:%d Cant't find the location of /dev/sdgd"));
}

TEST_F(UnitDisk, WithoutExpansionUnitSupportHasNoPlaceInAUnit)
{
    KEST_SKIP_WHEN_SUPPORT_KEPT();
    kest::test::BiosDeviceCreate(3);
    AddQR1811();
    KEST_DISK_PATH path;
    // Parsing still succeeds and still gives the unit type, so callers cannot take the return
    // value alone as proof of a position; the index of 0 tells them.
    ASSERT_EQ(KESTDiskPathParse("sdgc", &path), 0);
    EXPECT_EQ(path.diskIndex, 0);  // no unit lists it
    EXPECT_EQ(path.diskType, KEST_DISK_TYPE_EUNIT);
    int container = -9;
    int slot = -9;
    // The lookup must fail here and not report slot 0 as a place.
    EXPECT_EQ(KESTDiskGetCnrIdxShift("sdgc", "sdgc", &container, &slot), -1);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "disk_get_cnr_idx_shift.cpp:%d Failed to enum ebox"));
}

}  // namespace
