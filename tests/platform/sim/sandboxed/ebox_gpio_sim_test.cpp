// The simulated expansion-unit chips behind a GPIO attribute: what each word
// does to the chip and what the attribute then shows.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#include "plat_ebox_gpio.h"
#include "plat_ebox_gpio_sim.h"
#include "support/appliance/appliance.h"
#include "support/devices/sys_tree.h"

using kest::test::ReadFile;

namespace {

const std::string kHost = "/sys/class/scsi_host/host9/";
const std::string kGpio = kHost + "kest_pm_gpio";

void Chip(const std::string &info, const kest::gpiosim::Chip &chip = {})
{
    kest::test::SysRemove("/sys/class/scsi_host");
    kest::test::SysAttributeWrite(kHost + "kest_pm_info", info);
    ASSERT_EQ(kest::gpiosim::Create(kHost, chip), 0);
}

// The attribute after one word.
std::string After(uint32_t word)
{
    if (PlatEBoxGpioWrite(kGpio.c_str(), word) != 0) {
        return "failed: " + std::string(strerror(errno));
    }
    return ReadFile(kGpio);
}

}  // namespace

TEST(EBoxGpioSim, SiIRegistersMirrorTheControlWord)
{
    kest::gpiosim::Chip chip;
    chip.inputs.supply2Good = false;
    chip.inputs.switchMode = true;
    Chip("deviceid=3826\nEMID=0\nUnique=QE713\n", chip);
    EXPECT_EQ(After(0x8825), "gpio=0x8825\n");  // LEDs 0, 2; fan A; RAID LED 1; button
    struct Case {
        uint32_t select;
        const char *shows;
    } cases[] = {
        {0x180, "gpio=0x14\n"},  // register 3: the LEDs from bit 2
        {0x200, "gpio=0x28\n"},  // register 4: fan A, supply 1
        {0x280, "gpio=0x34\n"},  // register 5: RAID LED 1, button, switch
        {0x300, "gpio=0x0\n"},   // register 6 is not wired on a QE713
    };
    for (const Case &c : cases) {
        EXPECT_EQ(After(c.select), c.shows) << std::hex << c.select;
    }
    // 0x400 is fan bit B of a control word, not a register.
    EXPECT_EQ(After(0x400), "gpio=0x400\n");
    EXPECT_EQ(After(0x200), "gpio=0x30\n");
    // A pulse of the power line switches the unit off: bit 1 of every register.
    After(0x40);
    After(0x0);
    EXPECT_EQ(After(0x180), "gpio=0x2\n");
    kest::gpiosim::Chip now;
    ASSERT_EQ(kest::gpiosim::Load(kHost, now), 0);
    EXPECT_FALSE(now.inputs.powerOn);
    EXPECT_EQ(kest::gpiosim::Trace(kHost),
              (std::vector<uint32_t>{0x8825, 0x180, 0x200, 0x280, 0x300, 0x400, 0x200, 0x40, 0x0,
                                     0x180}));
}

TEST(EBoxGpioSim, MarvellRegistersOnAStrobedBus)
{
    kest::gpiosim::Chip chip;
    chip.inputs.fanFailures = 0x3;
    Chip("deviceid=9705\nEMID=0\nUnique=QR1814\n", chip);
    // Register 17 (address 0x400) takes 0x5A on the write strobe's edge.
    EXPECT_EQ(After(0x75A), "gpio=0x5a\n");
    EXPECT_EQ(After(0x65A), "gpio=0x5a\n");
    EXPECT_EQ(After(0x7FF), "gpio=0xff\n");  // idle: the data lines, nothing stored
    EXPECT_EQ(After(0x500), "gpio=0x5a\n");  // read strobe low: register 17
    EXPECT_EQ(After(0x900), "gpio=0xe3\n");  // register 18: fans, power, both supplies
    EXPECT_EQ(After(0xB00), "gpio=0x0\n");
    // Register 18 is an input: a write changes nothing.
    After(0xB00);
    After(0xA00);
    EXPECT_EQ(After(0x900), "gpio=0xe3\n");
    kest::gpiosim::Chip now;
    ASSERT_EQ(kest::gpiosim::Load(kHost, now), 0);
    EXPECT_EQ(now.registers[17], 0x5Au);
}

TEST(EBoxGpioSim, KnobsFailAWriteOrDropTheKey)
{
    Chip("deviceid=3826\nEMID=0\nUnique=QE713\n");
    ASSERT_EQ(kest::gpiosim::SetFaults(kHost, {2, EBUSY, 3}), 0);
    EXPECT_EQ(After(0x180), "gpio=0x0\n");
    EXPECT_EQ(After(0x200), "failed: " + std::string(strerror(EBUSY)));
    EXPECT_EQ(After(0x280), "");
    EXPECT_EQ(After(0x280), "gpio=0x0\n");
    EXPECT_EQ(kest::gpiosim::Trace(kHost), (std::vector<uint32_t>{0x180, 0x280, 0x280}));

    // No chip of either family behind the attribute.
    Chip("deviceid=1234\n");
    EXPECT_EQ(After(0x180), "failed: " + std::string(strerror(ENODEV)));
}
