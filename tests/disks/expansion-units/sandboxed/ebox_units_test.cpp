// Unit records: the chips of one enclosure merged into one record with its
// disks, its number and a unit handle that drives every chip.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

#include "disks/sandboxed/ebox_fixture.h"
#include "support/harness/child_run.h"
#include "support/harness/syslog_capture.h"
#include "support/devices/sys_tree.h"

using kest::test::ChipInfo;
using kest::test::ChipInfoLines;
using kest::test::EBoxTest;
using kest::test::ScsiHostAdd;
using kest::test::ScsiHostAddPlain;
using kest::test::SyslogLike;
using kest::test::UnitSequenceWrite;

namespace {

using Units = std::unique_ptr<KEST_EBOX_HOST_INFO, void (*)(KEST_EBOX_HOST_INFO *)>;

// The unique_ptr frees the list even when a failed ASSERT leaves the test early. It doesn't call
// its deleter for a null pointer, so an enumeration that gives no list needs no guard.
Units Enumerate(int *pCount)
{
    // The start value isn't null, so a call that left the pointer untouched couldn't pass the null
    // checks in the tests for an empty or failed enumeration.
    KEST_EBOX_HOST_INFO *list = reinterpret_cast<KEST_EBOX_HOST_INFO *>(0x1);  // output only
    *pCount = KESTEBoxHostInfoEnum(&list);
    return Units(list, KESTEBoxHostInfoFree);
}

// Copies the names in list order, so a comparison with a vector checks the order as well as the
// content.
std::vector<std::string> Disks(const KEST_EBOX_HOST_INFO *unit)
{
    std::vector<std::string> disks;
    for (int i = 0; i < QLIBCSzListCount(unit->pDiskList); ++i) {
        disks.push_back(QLIBCSzListItem(unit->pDiskList, i));
    }
    return disks;
}

// The walk starts at handle.pNext because the unit's own handle is only the head of the chain; the
// chips hang behind it. For the QR1811 unit this gives {2, 3}.
std::vector<unsigned> Chain(const KEST_EBOX_HOST_INFO *unit)
{
    std::vector<unsigned> hosts;
    for (const KEST_EBOX_HANDLE *chip = unit->handle.pNext; chip; chip = chip->pNext) {
        hosts.push_back(chip->hostNum);
    }
    return hosts;
}

// The order matters: the first three are the disks of host2, the last three those of host3, as the
// merged record must list them.
const std::vector<std::string> kSixDisks = {"/dev/sdga", "/dev/sdgb", "/dev/sdgc",
                                            "/dev/sdgd", "/dev/sdge", "/dev/sdgf"};

class EBoxUnits : public EBoxTest {
protected:
    // A QR1811 unit: host2 its first chip, host3 the cascaded one.
    void AddQR1811(const std::string &cascadedSataHost = "1", const std::string &cascadedPort = "1",
                   const std::string &cascadedError = "no")
    {
        // The first chip keeps the default sata_host and port_no, which the cascaded chip's
        // default "1" matches.
        ChipInfo first;
        first.unique = "QR1811";
        first.disks = "/dev/sdga,/dev/sdgb,/dev/sdgc";
        ScsiHostAdd(2, ChipInfoLines(first));
        // The cascaded chip starts as a copy, so it differs from the first one only in its
        // position, its disks and the three fields handed in.
        ChipInfo cascaded = first;
        cascaded.emid = "1";
        cascaded.disks = "/dev/sdgd,/dev/sdge,/dev/sdgf";
        cascaded.sataHost = cascadedSataHost;
        cascaded.portNo = cascadedPort;
        cascaded.errorHandle = cascadedError;
        // A word that isn't zero at the start shows whether later calls preserve it: lighting disk
        // 1 must give 0x3, and a fan command meant for host2 must leave 0x1 here.
        kest::gpiosim::Chip chip;
        chip.controlWord = 0x1;  // disk 0's LED of this chip is lit
        ScsiHostAdd(3, ChipInfoLines(cascaded), chip);
    }

    // The QR1811 unit as the enumeration gives it: its one record.
    Units QR1811Unit(const std::string &cascadedSataHost = "1",
                     const std::string &cascadedPort = "1", const std::string &cascadedError = "no")
    {
        // A test may ask for the unit several times with other fields. Without the clearing, the
        // hosts of the earlier call would still be there beside the new ones.
        kest::test::ScsiHostsClear();
        AddQR1811(cascadedSataHost, cascadedPort, cascadedError);
        int count = 0;
        Units units = Enumerate(&count);
        // ASSERT macros need a void function, so these only record a failure and each caller must
        // still check the pointer before using it.
        EXPECT_EQ(count, 1);
        EXPECT_NE(units.get(), nullptr);
        return units;
    }
};

}  // namespace

TEST_F(EBoxUnits, TheChipsOfOneUnitMakeOneRecord)
{
    AddQR1811();
    // A host without an expansion-unit chip must be passed over, so the count stays 1 and host0
    // appears nowhere in the chain.
    ScsiHostAddPlain(0);
    // The unit's disks are sdga to sdgf, so its entry is "sdg". That is the second one here, which
    // makes the unit number 2.
    UnitSequenceWrite("sdh,sdg");
    int count = 0;
    Units units = Enumerate(&count);
    ASSERT_EQ(count, 1);
    const KEST_EBOX_HOST_INFO *unit = units.get();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->pNext, nullptr);
    EXPECT_EQ(Disks(unit), kSixDisks);
    EXPECT_EQ(Chain(unit), (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(unit->unitSeq, 2);
    // The record takes its host number and directory from the first chip, although it stands for
    // both.
    EXPECT_EQ(unit->hostNum, 2u);
    EXPECT_STREQ(unit->szHostDir, "/sys/class/scsi_host/host2/");
    EXPECT_STREQ(unit->szVendorId, "1095");
    EXPECT_STREQ(unit->szDeviceId, "3826");
    // The handle in the record carries the unit's operations, which work over the chain, and not
    // those of a single chip.
    EXPECT_EQ(unit->handle.ops.MaxDiskGet, KESTEBoxUnitDiskCountGet);
}

// The result is the disk's zero-based position in the merged list, and the name is the chip's
// unique with the unit number behind it. So /dev/sdgd, first on the second chip, gives 3 and
// "QR1811-2".
TEST_F(EBoxUnits, TheUnitNameOfADisk)
{
    AddQR1811();
    UnitSequenceWrite("sdh,sdg");
    struct Case {
        const char *disk;
        int position;
        const char *name;
    } cases[] = {
        {"/dev/sdgd", 3, "QR1811-2"},
        {"/dev/sdga", 0, "QR1811-2"},
        {"sdgd", -1, ""},      // the lists hold "/dev/" names
        {"/dev/sdg", -1, ""},  // whole entries only
        {"/dev/sda", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        char name[32] = "";
        EXPECT_EQ(KESTEBoxUnitNameGetByDisk(c.disk, name, sizeof name), c.position);
        EXPECT_STREQ(name, c.name);
    }
    // Cut to the caller's buffer.
    char shortName[5];
    // Five bytes hold four characters and the terminator, so "QR1811-2" becomes "QR18". The cut
    // isn't an error: the position 5 is still returned.
    EXPECT_EQ(KESTEBoxUnitNameGetByDisk("/dev/sdgf", shortName, sizeof shortName), 5);
    EXPECT_STREQ(shortName, "QR18");
    // Missing arguments give the same -1 as an unknown disk, even when the disk named does belong
    // to the unit.
    EXPECT_EQ(KESTEBoxUnitNameGetByDisk(nullptr, shortName, sizeof shortName), -1);
    EXPECT_EQ(KESTEBoxUnitNameGetByDisk("/dev/sdga", nullptr, 0), -1);
}

// The number is the one-based place of the unit's entry in the file. An empty item takes a place
// too, so "sdh,,sdg" gives 3. A file that names only other units gives 0, while no file at all
// gives 1.
TEST_F(EBoxUnits, UnitNumbersFollowTheSequenceFile)
{
    struct Case {
        const char *sequence;  // nullptr: no file
        int number;
    } cases[] = {
        {nullptr, 1}, {"sdg", 1}, {"sdh,sdg", 2}, {"sdh,sdi", 0}, {"sdh,,sdg", 3}, {"", 1},
    };
    AddQR1811();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence ? c.sequence : "(no file)");
        // Each round starts without the file, so the case that wants none can't read one that was
        // left behind.
        unlink("/tmp/eunitseq");
        if (c.sequence) {
            UnitSequenceWrite(c.sequence);
        }
        int count = 0;
        Units units = Enumerate(&count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(units->unitSeq, c.number);
    }
}

// One match is enough: "1" and "9" join on the SATA host, "9" and "1" on the port. When neither
// matches, the unit keeps the three disks of host2, and the cascaded chip makes no record of its
// own, since QR1811Unit still expects a count of 1.
TEST_F(EBoxUnits, ACascadedChipJoinsTheUnitOnItsSataHostOrElseItsPort)
{
    struct Case {
        const char *sataHost;
        const char *port;
        size_t disks;
        std::vector<unsigned> chain;
    } cases[] = {
        {"1", "9", 6, {2, 3}},
        {"9", "1", 6, {2, 3}},
        {"9", "9", 3, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("sata_host ") + c.sataHost + ", port_no " + c.port);
        Units units = QR1811Unit(c.sataHost, c.port);
        ASSERT_NE(units.get(), nullptr);
        EXPECT_EQ(Disks(units.get()).size(), c.disks);
        EXPECT_EQ(Chain(units.get()), c.chain);
    }
}

// The names are compared as text, so host10 comes before host2, and host2 before host20. Sorting
// by number would give 2, 10, 20.
TEST_F(EBoxUnits, UnitsComeInTheOrderOfTheHostNames)
{
    ChipInfo unit;
    unit.disks = "/dev/sdha";
    ScsiHostAdd(10, ChipInfoLines(unit));
    unit.disks = "/dev/sdga";
    ScsiHostAdd(2, ChipInfoLines(unit));
    // Cascaded chips join in the order of their position in the unit.
    ChipInfo cascaded = unit;
    cascaded.unique = "QR1811";
    // The copy must be taken before emid is set below, or the head would itself become a cascaded
    // chip.
    ChipInfo head = cascaded;
    head.disks = "/dev/sdia";
    // The value "7" ties the two cascaded chips to this head and keeps them apart from the units
    // on host10 and host2, which have the default fields.
    head.sataHost = head.portNo = "7";
    ScsiHostAdd(20, ChipInfoLines(head));
    cascaded.sataHost = cascaded.portNo = "7";
    // Host21 gets position 2 and host22 position 1, so the order of hosts and the order of
    // positions disagree. The expected chain {20, 22, 21} can only come from the positions.
    cascaded.emid = "2";
    cascaded.disks = "/dev/sdic";
    ScsiHostAdd(21, ChipInfoLines(cascaded));
    cascaded.emid = "1";
    cascaded.disks = "/dev/sdib";
    ScsiHostAdd(22, ChipInfoLines(cascaded));
    int count = 0;
    Units units = Enumerate(&count);
    // Five hosts make three records, because host21 and host22 are merged into the unit of host20.
    // The assertion also makes the two pNext steps below valid.
    ASSERT_EQ(count, 3);
    std::vector<unsigned> hosts;
    for (const KEST_EBOX_HOST_INFO *u = units.get(); u; u = u->pNext) {
        hosts.push_back(u->hostNum);
    }
    EXPECT_EQ(hosts, (std::vector<unsigned>{10, 2, 20}));
    const KEST_EBOX_HOST_INFO *third = units->pNext->pNext;
    EXPECT_EQ(Chain(third), (std::vector<unsigned>{20, 22, 21}));
    EXPECT_EQ(Disks(third), (std::vector<std::string>{"/dev/sdia", "/dev/sdib", "/dev/sdic"}));
}

TEST_F(EBoxUnits, WithoutUnitHostsTheListIsEmptyOrHoldsTheHosts)
{
    // No expansion-unit chip at all.
    ScsiHostAddPlain(0);
    ScsiHostAddPlain(1);
    // Starting from -1 makes the expected 0 prove that the count was written.
    int count = -1;
    Units none = Enumerate(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(none.get(), nullptr);

    // A cascaded chip without its first chip: no unit; the host records are
    // the caller's to free.
    ChipInfo cascaded;
    cascaded.unique = "QR1811";
    cascaded.emid = "1";
    cascaded.disks = "/dev/sdgd";
    ScsiHostAdd(3, ChipInfoLines(cascaded));
    // A count of 0 doesn't imply a null list here, so a caller must decide by the pointer whether
    // there is something to free.
    Units hosts = Enumerate(&count);
    EXPECT_EQ(count, 0);
    ASSERT_NE(hosts.get(), nullptr);
    EXPECT_EQ(hosts->hostNum, 3u);
    EXPECT_EQ(hosts->pNext, nullptr);

    // No host directory at all.
    kest::test::SysRemove("/sys/class/scsi_host");
    // A failed enumeration must also reset the pointer, or the unique_ptr would pass the made-up
    // start value to the free function.
    Units missing = Enumerate(&count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(KESTEBoxHostInfoEnum(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The chips are present and the disk is listed, so it is the support answer alone that turns the
// result into -1. The child process keeps that answer away from the other tests, because it is
// held for the life of a process.
TEST_F(EBoxUnits, WithoutExpansionUnitSupportNoDiskHasAUnitName)
{
    KEST_SKIP_WHEN_SUPPORT_KEPT();
    AddQR1811();
    EXPECT_EQ(kest::test::RunInChild([] {
                  kest::test::BiosDeviceCreate(0);
                  char name[32] = "";
                  return std::to_string(KESTEBoxUnitNameGetByDisk("/dev/sdga", name, sizeof name));
              }),
              "-1");
}

TEST_F(EBoxUnits, TheUnitCountsAndListsTheDisksOfAllItsChips)
{
    Units units = QR1811Unit();
    ASSERT_NE(units.get(), nullptr);
    KEST_EBOX_HANDLE *unit = &units->handle;
    EXPECT_EQ(KESTEBoxUnitDiskCountGet(unit), 6);
    char list[128];
    // Old text in the buffer shows that the list is written from the start and not appended.
    strcpy(list, "left over");
    ASSERT_EQ(unit->ops.DiskPathGet(unit, list, sizeof list), 1);
    EXPECT_STREQ(list, "/dev/sdga,/dev/sdgb,/dev/sdgc,/dev/sdgd,/dev/sdge,/dev/sdgf");
    // The six names need only 60 bytes: 6 times 9 characters, 5 commas and the terminator. The
    // call still refuses 127, so it demands a fixed minimum size and doesn't measure the list.
    EXPECT_EQ(unit->ops.DiskPathGet(unit, list, 127), 0);
    EXPECT_STREQ(unit->ops.UniqueGet(unit), "Kestrava-QR1811");

    // The cascaded chip in its error state cannot tell its bays.
    Units failing = QR1811Unit("1", "1", "yes");
    ASSERT_NE(failing.get(), nullptr);
    // One chip that can't answer makes the whole count fail; the 3 disks of the healthy chip
    // aren't returned as a partial sum.
    EXPECT_EQ(KESTEBoxUnitDiskCountGet(&failing->handle), -1);
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, "ebox_unit_disk_count_get.cpp:%d failed to get disk number of host 3"));
    int inError = 0;
    // An error on any one chip counts for the unit, here the second. The result 1 says only that
    // the call worked, and the state itself comes back through the pointer.
    EXPECT_EQ(KESTEBoxUnitErrorProcessGet(&failing->handle, &inError), 1);
    EXPECT_EQ(inError, 1);
}

TEST_F(EBoxUnits, ADiskLedReachesTheChipThatServesIt)
{
    Units units = QR1811Unit();
    ASSERT_NE(units.get(), nullptr);
    KEST_EBOX_HANDLE *unit = &units->handle;
    // Disk 4 of the unit is disk 1 of the cascaded chip, whose outputs show in
    // register 6: the word read back keeps disk 0 lit and adds disk 1.
    EXPECT_EQ(unit->ops.LedDiskStatusControl(unit, KEST_EBOX_LED_ON, 4), 1);
    EXPECT_EQ(Trace(3), (std::vector<uint32_t>{0x300, 0x200, 0x280, 0x3}));
    EXPECT_TRUE(Trace(2).empty());
    // The unit has disks 0 to 5, so 6 is one past the end. It must fail before a chip is touched:
    // host3's trace keeps its four words and host2's stays empty.
    EXPECT_EQ(unit->ops.LedDiskStatusControl(unit, KEST_EBOX_LED_ON, 6), 0);
    EXPECT_EQ(Trace(3).size(), 4u);
    EXPECT_TRUE(Trace(2).empty());
    // Every chip's LEDs at once.
    EXPECT_EQ(unit->ops.LedDiskStatusAllControl(unit, KEST_EBOX_LED_OFF), 1);
    EXPECT_EQ(ChipNow(2).controlWord & 0x1F, 0u);
    // Host3 had bits 0 and 1 set by now, so a 0 here shows that both were cleared, including the
    // one lit before the test began.
    EXPECT_EQ(ChipNow(3).controlWord & 0x1F, 0u);
}

TEST_F(EBoxUnits, UnitOperationsGoToTheFirstChip)
{
    Units units = QR1811Unit();
    ASSERT_NE(units.get(), nullptr);
    KEST_EBOX_HANDLE *unit = &units->handle;
    EXPECT_EQ(unit->ops.IsPowerOn(unit, nullptr), 1);
    EXPECT_EQ(unit->ops.FanControl(unit, 1), 1);
    // Only host2 gets the fan bits. Host3 still holds the 0x1 it started with.
    EXPECT_EQ(ChipNow(2).controlWord & 0x420, 0x420u);
    EXPECT_EQ(ChipNow(3).controlWord, 0x1u);
    unsigned mask = 0;
    // The result 2 goes with mask 3, which has bits 0 and 1 set. The mask is required, whereas
    // IsPowerOn above accepts a null pointer.
    EXPECT_EQ(unit->ops.RedundantPowerStatGet(unit, &mask), 2);
    EXPECT_EQ(mask, 3u);
    EXPECT_EQ(unit->ops.RedundantPowerStatGet(unit, nullptr), -1);
    EXPECT_EQ(unit->ops.FanCountGet(unit), 4);
    // A working chip translates pin 3 into an address. Without a handle or an operation the pin
    // number itself comes back, as the tests below show.
    EXPECT_EQ(unit->ops.GpioAddrGet(unit, 3), 0x180u);
    // The QR1811 has no power-button lock.
    EXPECT_EQ(unit->ops.IsSupportPowerBtnDisable(unit), 0);
    EXPECT_EQ(unit->ops.IsPowerBtnDisabled(unit), 0);
    EXPECT_EQ(unit->ops.SwitchModeGet(unit), -1);
    EXPECT_EQ(unit->ops.DeepSleepLedCtl(unit, 1), 1);
    EXPECT_EQ(unit->ops.LedDiskLight(unit, 1), 1);
    // Wait reports success but logs an error, so the result alone doesn't tell a caller that the
    // call was out of place.
    EXPECT_EQ(unit->ops.Wait(unit), 1);
    EXPECT_TRUE(SyslogLike(LOG_ERR, "ebox_unit_wait.cpp:%d This function should not be called!!!"));
    EXPECT_EQ(KESTEBoxHostInfoIsPowerOn(units.get()), 1);
    // A missing record reads as powered off, unlike the unit's IsPowerOn, which gives -1 for a
    // missing handle.
    EXPECT_EQ(KESTEBoxHostInfoIsPowerOn(nullptr), 0);
}

TEST_F(EBoxUnits, WithoutAUnitHandleEachSlotGivesItsOwnValue)
{
    // The error state is cleared first, so the check after this group shows that none of its calls
    // set an error.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTEBoxUnitGpioAddrGet(nullptr, 5), 5u);
    EXPECT_EQ(KESTEBoxUnitReadGpio(nullptr, 3, nullptr), 0);
    EXPECT_EQ(KESTEBoxUnitIsPowerOn(nullptr, nullptr), -1);
    EXPECT_EQ(KESTEBoxUnitWhichFanErr(nullptr, nullptr), -1);
    EXPECT_EQ(KESTEBoxUnitFanSpeedGet(nullptr), 1);
    EXPECT_STREQ(KESTEBoxUnitUniqueGet(nullptr), "Unknown");
    EXPECT_EQ(KESTEBoxUnitLedDiskStatusControl(nullptr, 4, 0), 0);
    unsigned mask = 0;
    EXPECT_EQ(KESTEBoxUnitRedundantPowerStatGet(nullptr, &mask), -1);
    EXPECT_EQ(KESTEBoxUnitDiskCountGet(nullptr), -1);
    EXPECT_EQ(KESTEBoxUnitFanCountGet(nullptr), -1);
    EXPECT_EQ(KESTEBoxUnitPsuBuzzerMute(nullptr), -1);
    // The call returns 1 without writing the flag, so a caller has to initialise it; the 7 must
    // survive.
    int inError = 7;
    EXPECT_EQ(KESTEBoxUnitErrorProcessGet(nullptr, &inError), 1);
    EXPECT_EQ(inError, 7);
    EXPECT_EQ(QLIBCErrGet(), 0);
    // The power-button, switch and LED-light slots count it as a bad parameter.
    struct Checked {
        const char *slot;
        int result;
        int expected;
    } checked[] = {
        {"PowerBtnDisableSet", KESTEBoxUnitPowerBtnDisableSet(nullptr, 1), 0},
        {"IsPowerBtnDisabled", KESTEBoxUnitIsPowerBtnDisabled(nullptr), 0},
        {"IsSupportPowerBtnDisable", KESTEBoxUnitIsSupportPowerBtnDisable(nullptr), -1},
        {"SwitchModeGet", KESTEBoxUnitSwitchModeGet(nullptr), -1},
        {"DeepSleepLedCtl", KESTEBoxUnitDeepSleepLedCtl(nullptr, 1), 0},
        {"LedDiskLight", KESTEBoxUnitLedDiskLight(nullptr, 1), 0},
    };
    // The calls already ran while the array was being filled, so the loop only compares their
    // results. The error state is read once, after all six.
    for (const Checked &c : checked) {
        EXPECT_EQ(c.result, c.expected) << c.slot;
    }
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(EBoxUnits, AUnitWhoseFirstChipHasNoOperationsAnswersAsMissing)
{
    // A cascaded QR710 chip's handle has no operations; as a unit's first
    // chip it answers every dispatch with the value for a missing operation.
    ChipInfo info;
    info.unique = "QR710";
    info.emid = "1";
    info.disks = "/dev/sdga";
    std::string dir = ScsiHostAdd(4, ChipInfoLines(info));
    KEST_EBOX_HANDLE unit;
    // This call fills the unit handle and links a chip handle behind it. It has to come first,
    // because the next one fills the handle that unit.pNext points to.
    ASSERT_EQ(KESTEBoxUnitHandleGet(dir.c_str(), &unit, 4), 1);
    ASSERT_EQ(KESTEBoxHandleGet(dir.c_str(), unit.pNext, 4), 1);
    EXPECT_EQ(unit.ops.GpioAddrGet(&unit, 3), 3u);
    EXPECT_EQ(unit.ops.WriteGpio(&unit, 0x40), 0);
    EXPECT_EQ(unit.ops.IsPowerOn(&unit, nullptr), -1);
    EXPECT_EQ(unit.ops.FanSpeedGet(&unit), 1);
    EXPECT_STREQ(unit.ops.UniqueGet(&unit), "Unknown");
    EXPECT_EQ(unit.ops.LedDiskStatusControl(&unit, 4, 0), 0);
    EXPECT_EQ(unit.ops.LedDiskStatusAllControl(&unit, 4), 0);
    unsigned mask = 9;
    // A missing operation isn't the same as a missing handle: the power state and the disk count
    // give 0 here but -1 for a null unit, and DeepSleepLedCtl gives 1 where a null unit gives 0.
    EXPECT_EQ(unit.ops.RedundantPowerStatGet(&unit, &mask), 0);
    EXPECT_EQ(unit.ops.MaxDiskGet(&unit), 0);
    EXPECT_EQ(unit.ops.DeepSleepLedCtl(&unit, 1), 1);
    EXPECT_EQ(unit.ops.IsSupportPowerBtnDisable(&unit), 0);
    EXPECT_TRUE(Trace(4).empty());
    // The unit handle lives on the stack, so only the chip handle linked behind it is freed.
    KESTEBoxHandleFree(unit.pNext);
}
