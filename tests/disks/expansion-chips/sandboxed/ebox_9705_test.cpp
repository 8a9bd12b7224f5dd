// The Marvell 88SM9705 chips: 8-bit registers read and written one at a time
// through a strobed bus; failures are reported through the error state.

#include <gtest/gtest.h>
#include <vector>

#include "disks/sandboxed/ebox_fixture.h"
#include "support/updater/boot_partition.h"

using kest::test::ChipInfo;
using kest::test::EBoxTest;
using kest::test::SemaphoreValue;

namespace {

using Words = std::vector<uint32_t>;

constexpr unsigned kHost = 5;
// Host 5 makes this key 0x1095372B.
constexpr int kSemKey = 0x10953726 + kHost;

// The bus words of one register read and one register write.
Words ReadCycle(unsigned reg)
{
    // Registers count from 16 and the number sits from bit 10 up, so register 18 is 2 << 10 =
    // 0x800. Bits 0x200 and 0x100 are the strobes, both high at rest. A reading drops 0x200 for
    // the middle word: 0xB00, 0x900, 0xB00.
    uint32_t address = (reg - 16) << 10;
    return {address | 0x300, address | 0x100, address | 0x300};
}
Words WriteCycle(uint32_t word)
{
    // The word passed in already holds address and data, which stay the same through all three
    // steps. A write drops 0x100 instead of 0x200, so 0x102D goes out as 0x132D, 0x122D, 0x132D.
    return {word | 0x300, word | 0x200, word | 0x300};
}
Words Join(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// These chips are set up from a map of register values instead of one control word. Operations on
// the same handle add to one trace, so a test that makes several calls sees their cycles one after
// another.
class Marvell : public EBoxTest {
protected:
    KEST_EBOX_HANDLE Chip(const std::string &unique = "QR1814",
                          std::map<unsigned, uint32_t> registers = {},
                          kest::gpiosim::Inputs inputs = {}, const std::string &errorHandle = "no")
    {
        kest::gpiosim::Chip chip;
        chip.registers = registers;
        chip.inputs = inputs;
        return FirstChip(kHost, "9705", unique, chip, errorHandle);
    }
};

kest::gpiosim::Inputs Off()
{
    kest::gpiosim::Inputs inputs;
    inputs.powerOn = false;
    return inputs;
}

}  // namespace

TEST_F(Marvell, ARegisterIsReadWhileTheReadStrobeIsLow)
{
    kest::gpiosim::Inputs inputs;
    inputs.fanFailures = 0x2;
    inputs.supply2Good = false;
    KEST_EBOX_HANDLE handle = Chip("QR1814", {}, inputs);
    unsigned value = 0;
    EXPECT_EQ(handle.ops.ReadGpio(&handle, 18, &value), 1);
    EXPECT_EQ(Trace(kHost), (Words{0xB00, 0x900, 0xB00}));
    // Bit 0x2 is fan 1, and the remaining 0x60 stands for the power and supply 1. The bad second
    // supply adds nothing.
    EXPECT_EQ(value, 0x62u);  // fan 1 failed, powered, supply 1 good
}

// Only the low two bits of register 20 hold the fan mode, so 0x2E always keeps its 0x2C. Speed 1
// becomes mode 3 and writes 0x2F, speeds 2 and 4 share mode 2, and speed 5 becomes mode 1 and
// writes 0x2D.
TEST_F(Marvell, FanControlRewritesOneRegister)
{
    struct Case {
        int speed;
        uint32_t mode;
    } cases[] = {{1, 3}, {2, 2}, {4, 2}, {5, 1}, {6, 0}, {9, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        KEST_EBOX_HANDLE handle = Chip("QR1814", {{20, 0x2E}});
        EXPECT_EQ(handle.ops.FanControl(&handle, c.speed), 1);
        EXPECT_EQ(Trace(kHost), Join({ReadCycle(20), WriteCycle(0x1000 | 0x2C | c.mode)}));
        EXPECT_EQ(ChipNow(kHost).registers[20], 0x2Cu | c.mode);
        EXPECT_EQ(SemaphoreValue(kSemKey), 1);
    }
    KEST_EBOX_HANDLE handle = Chip("QR1814", {{20, 0x2E}});
    // Building a handle puts no word on the bus, so the traces checked here come from the
    // operations alone.
    EXPECT_EQ(Trace(kHost).size(), 0u);
    EXPECT_EQ(handle.ops.FanControl(&handle, 5), 1);
    EXPECT_EQ(Trace(kHost), (Words{0x1300, 0x1100, 0x1300, 0x132D, 0x122D, 0x132D}));
    QLIBCErrSetCode(0);
    EXPECT_EQ(handle.ops.FanControl(&handle, 10), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // Still the six words of the previous call: speed 10 is turned down before the bus is used.
    EXPECT_EQ(Trace(kHost).size(), 6u);
}

// Registers 16 to 30 have an address and 255 stands for none. It cannot be mistaken for a real
// one, since those are multiples of 0x400: register 17 gives 0x400 and register 30 gives 14 *
// 0x400 = 0x3800.
TEST_F(Marvell, RegistersOutsideTheBusHaveNoAddress)
{
    struct Case {
        unsigned reg;
        unsigned address;
    } cases[] = {{15, 255}, {31, 255}, {0, 255}, {16, 0}, {17, 0x400}, {30, 0x3800}};
    for (const Case &c : cases) {
        EXPECT_EQ(KESTEBox9705GpioAddrGet(nullptr, c.reg), c.address) << c.reg;
    }
    // A handle that cannot address the LED register changes nothing.
    KEST_EBOX_HANDLE handle = Chip();
    // Replacing the slot takes effect because the operations fetch the address through the
    // handle's own table. An address of 255 counts as a failed operation, an empty slot as one the
    // model does not support.
    handle.ops.GpioAddrGet = [](KEST_EBOX_HANDLE *, unsigned int) { return 255u; };
    QLIBCErrSetCode(0);
    EXPECT_EQ(handle.ops.DeepSleepLedCtl(&handle, 1), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    handle.ops.GpioAddrGet = nullptr;
    EXPECT_EQ(handle.ops.LedDiskLight(&handle, 1), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_SUPPORTED_BY_MODEL);
    EXPECT_TRUE(Trace(kHost).empty());
}

// All cases start from 0x43. The deep-sleep LED is lit by setting 0x80, but the disk light is lit
// by clearing 0x40, so on gives 0x03. Lighting all disks sets the five low bits, 0x43 | 0x1F =
// 0x5F, although this model refuses bay 3 when it is addressed singly.
TEST_F(Marvell, TheLedRegister)
{
    struct Case {
        const char *what;
        // The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        int (*change)(KEST_EBOX_HANDLE *);
        uint32_t after;
    } cases[] = {
        {"deep-sleep LED on", [](KEST_EBOX_HANDLE *h) { return h->ops.DeepSleepLedCtl(h, 1); },
         0xC3},
        {"disk light on", [](KEST_EBOX_HANDLE *h) { return h->ops.LedDiskLight(h, 1); }, 0x03},
        {"disk light off", [](KEST_EBOX_HANDLE *h) { return h->ops.LedDiskLight(h, 0); }, 0x43},
        {"disk 2 on", [](KEST_EBOX_HANDLE *h) { return h->ops.LedDiskStatusControl(h, 4, 2); },
         0x47},
        {"disk 0 off", [](KEST_EBOX_HANDLE *h) { return h->ops.LedDiskStatusControl(h, 3, 0); },
         0x42},
        {"all disks on", [](KEST_EBOX_HANDLE *h) { return h->ops.LedDiskStatusAllControl(h, 4); },
         0x5F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KEST_EBOX_HANDLE handle = Chip("QR1814", {{17, 0x43}});
        EXPECT_EQ(c.change(&handle), 1);
        EXPECT_EQ(ChipNow(kHost).registers[17], c.after);
        // The register is written even when its value does not change, as with the disk light that
        // was already off.
        EXPECT_EQ(Trace(kHost), Join({ReadCycle(17), WriteCycle(0x400 | c.after)}));
    }
    // A bay the chip does not serve has no LED, and that is no error.
    KEST_EBOX_HANDLE handle = Chip("QR1814", {{17, 0x43}});
    QLIBCErrSetCode(0);
    EXPECT_EQ(handle.ops.LedDiskStatusControl(&handle, 4, 3), 0);
    EXPECT_EQ(QLIBCErrGet(), 0);
    EXPECT_EQ(handle.ops.LedDiskStatusControl(&handle, 5, 1), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(Trace(kHost).empty());
}

// The return values differ by operation: the LED calls give 0, while FanControl and PowerControl
// give 1 as if they had worked. A caller cannot use one rule for all of them.
TEST_F(Marvell, AChipInItsErrorStateIsLeftAlone)
{
    KEST_EBOX_HANDLE handle = Chip("QR1814", {{17, 0x43}}, {}, "yes");
    unsigned mask = 0;
    EXPECT_EQ(handle.ops.LedDiskLight(&handle, 1), 0);
    EXPECT_EQ(handle.ops.DeepSleepLedCtl(&handle, 1), 0);
    EXPECT_EQ(handle.ops.FanControl(&handle, 1), 1);
    EXPECT_EQ(handle.ops.FanSpeedGet(&handle), 6);
    EXPECT_EQ(handle.ops.IsPowerOn(&handle, nullptr), 1);
    EXPECT_EQ(handle.ops.RedundantPowerStatGet(&handle, &mask), 2);
    EXPECT_EQ(mask, 3u);
    EXPECT_EQ(handle.ops.PowerControl(&handle, 0), 1);
    QLIBCErrSetCode(0);
    EXPECT_EQ(handle.ops.SwitchModeGet(&handle), -2);
    // On this family the -2 comes without an error code, whereas the 3826 chips set one.
    EXPECT_EQ(QLIBCErrGet(), 0);
    EXPECT_TRUE(Trace(kHost).empty());

    KEST_EBOX_HANDLE unsure = Chip("QR1814", {}, {}, "maybe");
    EXPECT_EQ(unsure.ops.LedDiskStatusControl(&unsure, 4, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_SUPPORTED_BY_MODEL);
    EXPECT_EQ(unsure.ops.IsPowerOn(&unsure, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    // The call before left a code behind; clearing it shows that the all-disks call fails without
    // setting one of its own.
    QLIBCErrSetCode(0);
    EXPECT_EQ(unsure.ops.LedDiskStatusAllControl(&unsure, 4), 0);
    EXPECT_EQ(QLIBCErrGet(), 0);
    EXPECT_TRUE(Trace(kHost).empty());
}

TEST_F(Marvell, SuppliesFansAndSpeed)
{
    struct Case {
        const char *what;
        kest::gpiosim::Inputs inputs;
        uint32_t control;  // register 20
        int supplies;
        // Off() changes nothing but the power, yet both supplies drop out of the count and the
        // mask: a unit that is off reports none as good.
        unsigned mask;
        int fans;
        // The mode in the low two bits reads back as 6, 5, 4 and 1 for modes 0 to 3, so 0x23 gives
        // 1. A failed fan or a unit that is off gives 1 whatever the mode. FanControl stores
        // speeds 2 and 4 alike as mode 2, so a speed of 2 reads back as 4.
        int speed;
    } cases[] = {
        {"all good", {}, 0x0, 2, 3, 0, 6},
        {"mode 1", {}, 0x1, 2, 3, 0, 5},
        {"mode 2", {}, 0x2, 2, 3, 0, 4},
        {"mode 3", {}, 0x23, 2, 3, 0, 1},
        {"fans 0 and 2 failed", {true, 0x5, true, false, false}, 0x0, 1, 1, 0x5, 1},
        {"fan 4 is not one of four", {true, 0x10, false, true, false}, 0x0, 1, 2, 0, 6},
        {"off", Off(), 0x0, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KEST_EBOX_HANDLE handle = Chip("QR1814", {{20, c.control}}, c.inputs);
        unsigned mask = 9;
        EXPECT_EQ(handle.ops.RedundantPowerStatGet(&handle, &mask), c.supplies);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(handle.ops.WhichFanErr(&handle, nullptr), c.fans);
        EXPECT_EQ(handle.ops.FanSpeedGet(&handle), c.speed);
    }
    // Without a fan test the speed cannot be told.
    KEST_EBOX_HANDLE handle = Chip("QR1814");
    // FanSpeedGet asks the handle's own fan test first, so emptying that slot is enough to make it
    // fail.
    handle.ops.WhichFanErr = nullptr;
    QLIBCErrSetCode(0);
    EXPECT_EQ(handle.ops.FanSpeedGet(&handle), 1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_SUPPORTED_BY_MODEL);
    // A power state that cannot be read tells nothing of the fans either.
    ASSERT_EQ(kest::gpiosim::SetFaults(kest::test::ScsiHostDir(kHost), {0, EIO, 2}), 0);
    // The -1 keeps "could not be read" apart from 0, which means that no fan failed.
    EXPECT_EQ(KESTEBox9705WhichFanErr(&handle, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
}

TEST_F(Marvell, PowerControlPulsesOneBitOfRegister20)
{
    KEST_EBOX_HANDLE handle = Chip("QR1814", {{20, 0x2E}});
    EXPECT_EQ(handle.ops.PowerControl(&handle, 1), 0);  // already on
    // The first call found the unit on and stopped after one reading. Its cycle stays at the head
    // of the trace compared below, before the second call's own reading and its pulse of bit 0x10.
    EXPECT_EQ(Trace(kHost), ReadCycle(18));
    EXPECT_TRUE(Pauses().empty());
    EXPECT_EQ(handle.ops.PowerControl(&handle, 0), 1);
    EXPECT_EQ(Trace(kHost),
              Join({ReadCycle(18), ReadCycle(18), WriteCycle(0x1010), WriteCycle(0x1000)}));
    EXPECT_EQ(Pauses(), (std::vector<unsigned>{7000000}));
    EXPECT_FALSE(ChipNow(kHost).inputs.powerOn);
    EXPECT_EQ(handle.ops.IsPowerOn(&handle, nullptr), 0);
    EXPECT_EQ(handle.ops.PowerControl(&handle, 1), 1);
    // The list was not cleared, so it shows both pulses: the long one for off, then the short one
    // for on.
    EXPECT_EQ(Pauses(), (std::vector<unsigned>{7000000, 5000}));
    EXPECT_TRUE(ChipNow(kHost).inputs.powerOn);
    EXPECT_EQ(SemaphoreValue(kSemKey), 1);
}

TEST_F(Marvell, TheBuzzerMuteAndThePowerButton)
{
    // The mute bit, 0x20 of register 17, starts out set. The first write clears it (0x43), the
    // second sets it (0x63) and the third clears it again, so there is a full pulse and the bit
    // ends low whatever it was before.
    KEST_EBOX_HANDLE handle = Chip("QR1814", {{17, 0x63}});
    EXPECT_EQ(handle.ops.PsuBuzzerMute(&handle), 1);
    EXPECT_EQ(Trace(kHost),
              Join({ReadCycle(17), WriteCycle(0x443), WriteCycle(0x463), WriteCycle(0x443)}));
    EXPECT_EQ(Pauses(), (std::vector<unsigned>{10, 10}));

    KEST_EBOX_HANDLE button = Chip("QR713", {{20, 0x1}});
    // This model leaves the slot empty, so a caller has to look at it before calling through it.
    EXPECT_EQ(button.ops.PsuBuzzerMute, nullptr);
    EXPECT_EQ(button.ops.IsPowerBtnDisabled(&button), 0);
    EXPECT_EQ(button.ops.PowerBtnDisableSet(&button, 1), 1);
    // The button lock is bit 0x20 of register 20, so 0x1 becomes 0x21.
    EXPECT_EQ(ChipNow(kHost).registers[20], 0x21u);
    EXPECT_EQ(button.ops.IsPowerBtnDisabled(&button), 1);
    size_t written = Trace(kHost).size();
    EXPECT_EQ(button.ops.PowerBtnDisableSet(&button, 1), 1);
    // Three words are one read cycle; a write would have added three more.
    EXPECT_EQ(Trace(kHost).size(), written + 3);  // read only
    EXPECT_EQ(button.ops.LedRaidReadyControl(&button, 2), 1);
    // Ready state 2 adds 0x8 to 0x21 and leaves the lock bit beside it alone.
    EXPECT_EQ(ChipNow(kHost).registers[20], 0x29u);
    EXPECT_EQ(button.ops.SwitchModeGet(&button), 0);
    EXPECT_STREQ(button.ops.UniqueGet(&button), "Kestrava-QR713");
    EXPECT_EQ(KESTEBoxMaxDiskGet(&button), 4);
}
