// The SiI 3726/3826 chips: every change rebuilds the control word from the
// input registers and writes it whole, under the chip's semaphore.

#include <gtest/gtest.h>
#include <syslog.h>
#include <vector>

#include "disks/sandboxed/ebox_fixture.h"
#include "support/updater/boot_partition.h"
#include "support/harness/syslog_capture.h"

using kest::test::ChipInfo;
using kest::test::EBoxTest;
using kest::test::SemaphoreValue;
using kest::test::SyslogLike;

namespace {

using Words = std::vector<uint32_t>;

// The reads that rebuild the control word of a first chip: registers 3, 4, 5.
const Words kRebuild = {0x180, 0x200, 0x280};

// The first list is taken by value, so appending to it leaves a shared constant such as kRebuild
// unchanged.
Words Then(Words words, const Words &more)
{
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

constexpr unsigned kHost = 4;
// Each host has a key of its own, the base plus the host number, so host 4 gives 0x1095372A. A
// value of 1 under this key means that nobody holds the chip.
constexpr int kSemKey = 0x10953726 + kHost;

// Each test puts a simulated chip on host 4, calls operations through the handle's table and
// compares the words the chip saw. Setting up another chip starts the trace anew, while the list
// of pauses keeps growing until a test clears it.
class SiI : public EBoxTest {
protected:
    // The last argument is the text of the chip's error state. With "no" the operations go through
    // to the chip; tests further down pass other texts to see them stop short of it.
    KEST_EBOX_HANDLE Chip(const std::string &unique, uint32_t word = 0,
                          kest::gpiosim::Inputs inputs = {}, const std::string &errorHandle = "no")
    {
        kest::gpiosim::Chip chip;
        chip.controlWord = word;
        chip.inputs = inputs;
        return FirstChip(kHost, "3826", unique, chip, errorHandle);
    }
};

kest::gpiosim::Inputs Off()
{
    kest::gpiosim::Inputs inputs;
    inputs.powerOn = false;
    return inputs;
}

// Bit n is fan n as the chip is wired, which on some models is not the number that WhichFanErr
// reports.
kest::gpiosim::Inputs FansFailed(uint32_t fans)
{
    kest::gpiosim::Inputs inputs;
    inputs.fanFailures = fans;
    return inputs;
}

}  // namespace

// The fan bits are 0x400 and 0x20; the 0x05 of the starting word 0x25 must survive. Speed 1 sets
// both bits (0x425), 2 to 4 set only 0x400 (0x405), 5 sets only 0x20 (0x25), and 6 and 9 clear
// both (0x05).
TEST_F(SiI, FanControlReplacesOnlyTheFanBits)
{
    struct Case {
        int speed;
        uint32_t written;
    } cases[] = {
        {1, 0x425}, {2, 0x405}, {3, 0x405}, {4, 0x405}, {5, 0x25}, {6, 0x05}, {9, 0x05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        KEST_EBOX_HANDLE handle = Chip("QE713", 0x0025);
        EXPECT_EQ(handle.ops.FanControl(&handle, c.speed), 1);
        // Speed 5 yields the word that was already there and it is written all the same, so every
        // case shows three register selections and one write.
        EXPECT_EQ(Trace(kHost), Then(kRebuild, {c.written}));
        EXPECT_EQ(SemaphoreValue(kSemKey), 1);
    }
    // The nearest values outside 1 to 9 are turned down before a register is selected, hence the
    // empty trace.
    for (int speed : {0, 10}) {
        KEST_EBOX_HANDLE handle = Chip("QE713", 0x0025);
        EXPECT_EQ(handle.ops.FanControl(&handle, speed), 0);
        EXPECT_TRUE(Trace(kHost).empty());
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "ebox_3xxx_fan_control.cpp:%d Unsupport fan control"));
}

// State 4 lights and state 3 darkens the LED at bit 1 << index. From 0x21, bay 2 on gives 0x25,
// bay 0 off gives 0x20 and bay 4 on gives 0x31. A bay or state out of range returns 0 without
// reading the chip.
TEST_F(SiI, DiskLedsOfTheBaysTheChipServes)
{
    struct Case {
        int state;
        int index;
        int result;
        Words trace;
    } cases[] = {
        {4, 2, 1, Then(kRebuild, {0x25})},
        {3, 0, 1, Then(kRebuild, {0x20})},
        {4, 4, 1, Then(kRebuild, {0x31})},
        {4, 5, 0, {}},  // a QE713 chip serves five bays
        {4, -1, 0, {}},
        {5, 1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.index));
        KEST_EBOX_HANDLE handle = Chip("QE713", 0x21);
        EXPECT_EQ(handle.ops.LedDiskStatusControl(&handle, c.state, c.index), c.result);
        EXPECT_EQ(Trace(kHost), c.trace);
    }
    // One chip is carried through the remaining steps, so each expected word builds on the one
    // before: all five bays turn 0x21 into 0x3F, ready state 2 adds 0x1000, and state 1 puts 0x800
    // in its place.
    KEST_EBOX_HANDLE handle = Chip("QE713", 0x21);
    EXPECT_EQ(handle.ops.LedDiskStatusAllControl(&handle, 4), 1);
    EXPECT_EQ(ChipNow(kHost).controlWord, 0x3Fu);
    EXPECT_EQ(handle.ops.LedRaidReadyControl(&handle, 2), 1);
    EXPECT_EQ(ChipNow(kHost).controlWord, 0x103Fu);
    EXPECT_EQ(handle.ops.LedRaidReadyControl(&handle, 1), 1);
    EXPECT_EQ(ChipNow(kHost).controlWord, 0x83Fu);
    EXPECT_EQ(handle.ops.LedRaidReadyControl(&handle, 3), 0);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "ebox_3xxx_led_raid_ready_control.cpp:%d Unsupport raid ready led control"));
}

// The same two words, 0x40 and 0x0, switch the unit on and off; only the pause between them
// differs, 7000000 for off and 5000 for on. The present state therefore has to be read before
// anything is written.
TEST_F(SiI, PowerControlPulsesThePowerLine)
{
    struct Case {
        bool on;
        int desired;
        // Zero means that the unit was already as wanted and got no pulse.
        int result;
        Words trace;  // after the power reading (register 4)
        std::vector<unsigned> pauses;
        bool onAfter;
    } cases[] = {
        {true, 1, 0, {}, {}, true},
        {true, 0, 1, {0x40, 0x0}, {7000000}, false},
        {false, 1, 1, {0x40, 0x0}, {5000}, true},
        {false, 0, 0, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.on) + " to " + std::to_string(c.desired));
        Pauses().clear();
        kest::gpiosim::Inputs inputs;
        inputs.powerOn = c.on;
        KEST_EBOX_HANDLE handle = Chip("QE713", 0x25, inputs);
        EXPECT_EQ(handle.ops.PowerControl(&handle, c.desired), c.result);
        EXPECT_EQ(Trace(kHost), Then({0x200}, c.trace));
        EXPECT_EQ(Pauses(), c.pauses);
        EXPECT_EQ(ChipNow(kHost).inputs.powerOn, c.onAfter);
        EXPECT_EQ(SemaphoreValue(kSemKey), 1);
    }
}

// A unit that is on is sampled three times with a pause between samples. If the first sample shows
// it off, the answer is 0 at once. The power state comes from that same sample, since no reading
// of register 4 appears in the trace.
TEST_F(SiI, WhichFansFailed)
{
    struct Case {
        const char *unique;
        kest::gpiosim::Inputs inputs;
        // On a QR1811 chip bit 0 is reported as bit 2 and the reverse, so 0x1 gives 0x4, while
        // bits 1 and 3 stay put and 0xA remains 0xA. A QE713 keeps only its two fans, so 0x4 gives
        // 0.
        int mask;
        // A register is selected by its number times 0x80, so 0x300 is register 6 and 0x80 is
        // register 1.
        uint32_t reg;  // the register sampled
    } cases[] = {
        {"QR1811", FansFailed(0x1), 0x4, 0x300},  // fans 0 and 2 are wired crosswise
        {"QR1811rp", FansFailed(0x4), 0x1, 0x300},
        {"QR1811", FansFailed(0xA), 0xA, 0x300},
        {"QE1811", FansFailed(0x1), 0x1, 0x300},
        {"QE713", FansFailed(0x3), 0x3, 0x80},
        {"QE713", FansFailed(0x4), 0x0, 0x80},  // only two fans
        {"QR1811", Off(), 0, 0x300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unique);
        Pauses().clear();
        KEST_EBOX_HANDLE handle = Chip(c.unique, 0, c.inputs);
        EXPECT_EQ(handle.ops.WhichFanErr(&handle, nullptr), c.mask);
        bool off = !c.inputs.powerOn;
        // The parentheses matter: they make one or three copies of the same word, where braces
        // would list the two numbers themselves.
        EXPECT_EQ(Trace(kHost), Words(off ? 1 : 3, c.reg));
        EXPECT_EQ(Pauses(), std::vector<unsigned>(off ? 0 : 2, 100000));
    }
}

TEST_F(SiI, SingleFanUnitsAndTheFanSpeed)
{
    // Both handles belong to host 4, so everything about the failed fan is checked before the
    // second chip takes its place.
    KEST_EBOX_HANDLE failed = Chip("QR710", 0, FansFailed(0x1));
    EXPECT_EQ(failed.ops.WhichFanErr, KESTEBox3xxxSingleFanErr);
    EXPECT_EQ(failed.ops.WhichFanErr(&failed, nullptr), 1);
    EXPECT_EQ(failed.ops.FanSpeedGet(&failed), 1);
    KEST_EBOX_HANDLE clean = Chip("QR710");
    Pauses().clear();
    EXPECT_EQ(clean.ops.WhichFanErr(&clean, nullptr), 0);
    EXPECT_EQ(Pauses(), (std::vector<unsigned>{100000, 100000}));
    const unsigned failedOff = 0x3;  // a given register-4 value: failure shown, unit off
    // The power state outranks the failure bit: a unit that is off reports no failed fan.
    EXPECT_EQ(clean.ops.WhichFanErr(&clean, &failedOff), 0);

    struct Case {
        uint32_t word;
        kest::gpiosim::Inputs inputs;
        // On this model only bit 0x20 decides: set gives 4, clear gives 6 even when 0x400 is set.
        // A unit that is off gives 1, the same answer as a failed fan, so 1 alone does not tell
        // the two apart.
        int speed;
    } cases[] = {
        {0x20, {}, 4},
        {0x0, {}, 6},
        {0x400, {}, 6},
        {0x20, Off(), 1},
    };
    for (const Case &c : cases) {
        KEST_EBOX_HANDLE handle = Chip("QR710", c.word, c.inputs);
        EXPECT_EQ(handle.ops.FanSpeedGet(&handle), c.speed) << std::hex << c.word;
    }
}

TEST_F(SiI, RedundantSupplies)
{
    struct Case {
        bool supply1;
        bool supply2;
        int good;
        // Bit 0 is supply 1 and bit 1 is supply 2, while the return value is the number of good
        // ones.
        unsigned mask;
    } cases[] = {
        {true, true, 2, 3}, {true, false, 1, 1}, {false, true, 1, 2}, {false, false, 0, 0}};
    for (const Case &c : cases) {
        kest::gpiosim::Inputs inputs;
        inputs.supply1Good = c.supply1;
        inputs.supply2Good = c.supply2;
        KEST_EBOX_HANDLE handle = Chip("QR1811", 0, inputs);
        // No case expects 9, so a mask that was left unwritten would show.
        unsigned mask = 9;
        EXPECT_EQ(handle.ops.RedundantPowerStatGet(&handle, &mask), c.good);
        EXPECT_EQ(mask, c.mask);
    }
    KEST_EBOX_HANDLE handle = Chip("QR1811");
    EXPECT_EQ(handle.ops.RedundantPowerStatGet(&handle, nullptr), -1);
}

// In the state "yes" the status answers are those of a healthy unit: speed 6, power on, two good
// supplies, no failed fan. FanControl and PowerControl return 1 although nothing was written, so
// their success does not prove that the hardware changed. MaxDiskGet differs and gives -1.
TEST_F(SiI, AChipInItsErrorStateIsLeftAlone)
{
    KEST_EBOX_HANDLE handle = Chip("QR1811", 0x25, {}, "yes");
    unsigned mask = 0;
    EXPECT_EQ(handle.ops.FanSpeedGet(&handle), 6);
    EXPECT_EQ(handle.ops.IsPowerOn(&handle, nullptr), 1);
    EXPECT_EQ(handle.ops.RedundantPowerStatGet(&handle, &mask), 2);
    EXPECT_EQ(mask, 3u);
    EXPECT_EQ(handle.ops.FanControl(&handle, 1), 1);
    EXPECT_EQ(handle.ops.PowerControl(&handle, 0), 1);
    EXPECT_EQ(handle.ops.WhichFanErr(&handle, nullptr), 0);
    EXPECT_EQ(handle.ops.PsuBuzzerMute(&handle), 1);
    EXPECT_EQ(handle.ops.MaxDiskGet(&handle), -1);
    EXPECT_TRUE(Trace(kHost).empty());

    // A chip that cannot tell its state fails instead.
    struct Case {
        const char *errorHandle;
    } unknown[] = {{"maybe"}, {""}};
    for (const Case &c : unknown) {
        KEST_EBOX_HANDLE unsure = Chip("QR1811", 0x25, {}, c.errorHandle);
        EXPECT_EQ(unsure.ops.FanSpeedGet(&unsure), 1);
        EXPECT_EQ(unsure.ops.IsPowerOn(&unsure, nullptr), -1);
        EXPECT_EQ(unsure.ops.RedundantPowerStatGet(&unsure, &mask), -1);
        EXPECT_EQ(unsure.ops.FanControl(&unsure, 1), 0);
        EXPECT_TRUE(Trace(kHost).empty());
    }
    EXPECT_TRUE(SyslogLike(
        LOG_ERR,
        "ebox_host_info_error_process_get.cpp:%d value of [error_handle] is [maybe]. Not right"));
}

// The lock is bit 0x8000 of the control word: 0x5 becomes 0x8005 and then 0x5 again. A request is
// compared with the current state first, so repeating it costs one reading.
TEST_F(SiI, ThePowerButtonLockAndTheSwitch)
{
    kest::gpiosim::Inputs inputs;
    inputs.switchMode = true;
    KEST_EBOX_HANDLE handle = Chip("QE313", 0x5, inputs);
    EXPECT_EQ(handle.ops.IsPowerBtnDisabled(&handle), 0);
    EXPECT_EQ(handle.ops.PowerBtnDisableSet(&handle, 1), 1);
    EXPECT_EQ(ChipNow(kHost).controlWord, 0x8005u);
    EXPECT_EQ(handle.ops.IsPowerBtnDisabled(&handle), 1);
    size_t written = Trace(kHost).size();
    EXPECT_EQ(handle.ops.PowerBtnDisableSet(&handle, 1), 1);  // already so: only read
    EXPECT_EQ(Trace(kHost).size(), written + 1);
    EXPECT_EQ(handle.ops.PowerBtnDisableSet(&handle, 0), 1);
    EXPECT_EQ(ChipNow(kHost).controlWord, 0x5u);
    EXPECT_EQ(handle.ops.SwitchModeGet(&handle), 1);

    KEST_EBOX_HANDLE failing = Chip("QE313", 0, {}, "yes");
    // Cleared first so that the code checked below cannot be one left by an earlier call.
    QLIBCErrSetCode(0);
    EXPECT_EQ(failing.ops.SwitchModeGet(&failing), -2);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    EXPECT_EQ(KESTEBox3826SwitchModeGet(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// Bit 0x2000 goes low, high, low, with a pause on each side of the high word. The other bits,
// 0x21, are repeated in all three words and so keep their state.
TEST_F(SiI, TheBuzzerMuteIsAPulseOfOneBit)
{
    KEST_EBOX_HANDLE handle = Chip("QR1811", 0x21);
    EXPECT_EQ(handle.ops.PsuBuzzerMute(&handle), 1);
    EXPECT_EQ(Trace(kHost), Then(kRebuild, {0x21, 0x2021, 0x21}));
    EXPECT_EQ(Pauses(), (std::vector<unsigned>{10, 10}));
}

TEST_F(SiI, ChipFaultsFailTheStepAndReleaseTheSemaphore)
{
    struct Case {
        const char *what;
        // The first number picks the write that fails and the last the reading that fails, 0
        // meaning none. Write 4 is the control word itself, after the three selections. Reading 2
        // fails once two selections have been traced.
        kest::gpiosim::Faults faults;
        int result;
        size_t traced;
    } cases[] = {
        {"a register cannot be selected", {1, EIO, 0}, 0, 0},
        {"the register shows no value", {0, EIO, 2}, 0, 2},
        {"the new word is not taken", {4, EIO, 0}, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KEST_EBOX_HANDLE handle = Chip("QE713", 0x25);
        ASSERT_EQ(kest::gpiosim::SetFaults(kest::test::ScsiHostDir(kHost), c.faults), 0);
        QLIBCErrSetCode(0);
        EXPECT_EQ(handle.ops.FanControl(&handle, 1), c.result);
        EXPECT_EQ(Trace(kHost).size(), c.traced);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
        // A failing path must give the semaphore back too, or the next operation on this host
        // would wait for it in vain.
        EXPECT_EQ(SemaphoreValue(kSemKey), 1);
        // A failed reading ends the operation before the write, because a word built from
        // incomplete inputs would overwrite bits that have nothing to do with the fans.
        EXPECT_EQ(ChipNow(kHost).controlWord, 0x25u);
    }
    EXPECT_TRUE(SyslogLike(LOG_ERR, "ebox_gpio_info_set.cpp:%d Write GPIO fail"));
}

// Names are compared whole and by case: QR7 and QR710 are told apart, as are QR1811 and QR1811rp,
// and qe713 is unknown. QR1814 is a model of the 9705 family and so unknown here. An unknown model
// has -1 for both counts.
TEST_F(SiI, TheModelNameAndItsFacts)
{
    struct Case {
        const char *unique;
        const char *model;
        int bays;
        int fans;
    } cases[] = {
        {"QR710", "Kestrava-QR710", 4, 1},
        {"QR7", "Kestrava-QR7", 4, 1},
        {"QE710", "Kestrava-QE710", 5, 1},
        {"QE713", "Kestrava-QE713", 5, 2},
        {"QE7", "Kestrava-QE7", 5, 1},
        {"QE1811", "Kestrava-QE1811", 3, 4},
        {"QR1811rp", "Kestrava-QR1811rp", 3, 4},
        {"QR1811", "Kestrava-QR1811", 3, 4},
        {"QE313", "Kestrava-QE313", 2, 1},
        {"QR1814", "Unknown", -1, -1},
        {"qe713", "Unknown", -1, -1},
    };
    for (const Case &c : cases) {
        KEST_EBOX_HANDLE handle = Chip(c.unique);
        EXPECT_STREQ(handle.ops.UniqueGet(&handle), c.model);
        EXPECT_EQ(KESTEBoxMaxDiskGet(&handle), c.bays) << c.unique;
        EXPECT_EQ(KESTEBoxFanCountGet(&handle), c.fans) << c.unique;
    }
    EXPECT_STREQ(KESTEBox3xxxUniqueGet(nullptr), "Unknown");
}
