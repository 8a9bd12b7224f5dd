// S.M.A.R.T. access through each command interface, against the simulated
// drive behind the disk's device file.

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_smart.h"
#include "plat_smart_sim.h"
#include "qlib_err.h"
#include "support/storage/disk_fixture.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

namespace smartsim = kest::smartsim;
using kest::test::IdentifyData;
using kest::test::SmartTable;

namespace {

// Runs the S.M.A.R.T. calls against a simulated drive and checks both their results and the exact
// commands that reached it. A test adjusts the fixture's drive, then MakeDisk creates the device
// file and its sysfs entry and hands the drive to the simulator. The code under test reaches it by
// path or through the descriptor from Fd. The simulator keeps a journal per disk, which Sent turns
// into strings, so order, repeats and missing commands all show in one comparison.
constexpr const char *kDisk = "/dev/sdb";

// Gives one string per journal entry, oldest first. Ordinary commands are written as interface,
// command, feature, sector number and sector count in hex: "hdio-cmd b0 d5 06 01" is command b0
// with feature d5, sector number 06 and count 01.
std::vector<std::string> Sent()
{
    std::vector<std::string> sent;
    for (const auto &c : smartsim::Journal(kDisk)) {
        char text[64];
        if (c.probe) {
            snprintf(text, sizeof text, "%s probe", c.interface.c_str());
        } else if (c.interface == smartsim::kHdioIdentity) {
            // The identity ioctl is listed by name alone, with no command registers.
            snprintf(text, sizeof text, "%s", c.interface.c_str());
        } else {
            snprintf(text, sizeof text, "%s %02x %02x %02x %02x", c.interface.c_str(), c.command,
                     c.feature, c.sectorNumber, c.sectorCount);
        }
        sent.push_back(text);
    }
    return sent;
}

class Smart : public testing::Test {
protected:
    void SetUp() override
    {
        // The 0x23 is what KESTSmartctlAttrib194Get later returns as 35.
        drive.values = SmartTable({{194, {0x23}}, {9, {0x10, 0x27}}});
        drive.thresholds = SmartTable({{194, {0}}});
        drive.identify = IdentifyData("WD-WCC4N1234567", "80.00A80");
        // Differs from the 0x05 that ExpectCommands puts in the buffer, so a power mode check that
        // writes nothing is noticed.
        drive.powerMode = 0x80;
    }
    void TearDown() override
    {
        // Tests that pass only the path never open the descriptor, and fd_ is then still -1.
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // The disk on a host whose driver is procName, with the drive as set.
    void MakeDisk(const char *procName = "ahci")
    {
        kest::test::MakeDiskImage(kDisk, 1 << 20);
        kest::test::SysBlockDisk sys{"sdb", 0, "TESTDISK-4T"};
        sys.procName = procName;
        kest::test::AddSysBlockDisk(sys);
        ASSERT_EQ(smartsim::Create(kDisk, drive), 0);
    }
    // Opens on first use, because the device file exists only after MakeDisk, and then returns the
    // same descriptor for the rest of the test.
    int Fd()
    {
        if (fd_ < 0) {
            fd_ = open(kDisk, O_RDONLY | O_NONBLOCK);
        }
        return fd_;
    }

    smartsim::Drive drive;
    int fd_ = -1;
};

// One command number with the return value and the full journal it must produce. An empty list
// means that nothing may reach the drive.
struct CommandCase {
    int command;
    int result;
    std::vector<std::string> sent;
};

// Runs each case through one interface on the same descriptor, giving the simulator the drive anew
// each time so that the journal holds that case's commands alone.
void ExpectCommands(KEST_SMART_INTERFACE interface, int fd, const std::vector<CommandCase> &cases,
                    const smartsim::Drive &drive)
{
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(smartsim::Create(kDisk, drive), 0);  // a fresh journal
        // The first byte is input for the Marvell interface's command 5, where it comes out as the
        // sector count in "scsi-send e3 00 00 05". The remaining bytes are zero.
        unsigned char data[512] = {0x05};
        EXPECT_EQ(interface(fd, c.command, data), c.result);
        EXPECT_EQ(Sent(), c.sent);
        // The buffer is compared only after success; a failed command promises nothing about its
        // contents.
        if (c.result == 0 && c.command == KEST_SMART_CMD_READ_VALUES) {
            EXPECT_EQ(memcmp(data, drive.values.data(), 512), 0);
        }
        if (c.result == 0 && c.command == KEST_SMART_CMD_CHECK_POWER_MODE) {
            EXPECT_EQ(data[0], drive.powerMode);
        }
    }
}

// Commands 0 to 3 share b0 and differ in the feature. The two identify commands, 7 and 8, are
// preceded by the identity ioctl, and 8 is still sent to this drive although it fails. Numbers
// outside the known range fail before any ioctl.
TEST_F(Smart, TheAtaInterfaceSendsEachCommandThroughTheDriveCommandIoctl)
{
    MakeDisk();
    ExpectCommands(ata_command_interface, Fd(),
                   {
                       {0, 0, {"hdio-cmd b0 d8 01 00"}},
                       {1, 0, {"hdio-cmd b0 d0 00 01"}},
                       {2, 0, {"hdio-cmd b0 d1 01 01"}},
                       {3, 0, {"hdio-cmd b0 d5 06 01"}},
                       {4, 0, {"hdio-cmd e5 00 00 00"}},
                       {5, -1, {}},  // the Marvell interface's only
                       {6, 0, {"hdio-cmd e0 00 00 00"}},
                       {7, 0, {"hdio-identity", "hdio-cmd ec 00 00 01"}},
                       {8, -1, {"hdio-identity", "hdio-cmd a1 00 00 01"}},  // no packet device
                       {9, 0, {"hdio-cmd probe"}},
                       {10, -1, {}},
                       {-1, -1, {}},
                   },
                   drive);
}

// Unlike the ATA interface, this one supports command 5 and sends its identify commands without
// asking for the identity first.
TEST_F(Smart, TheMarvellInterfaceSendsEachCommandThroughTheVendorPassThrough)
{
    MakeDisk("mvSata");
    ExpectCommands(marvell_command_interface, Fd(),
                   {
                       {0, 0, {"scsi-send b0 d8 01 00"}},
                       {1, 0, {"scsi-send b0 d0 00 01"}},
                       {2, 0, {"scsi-send b0 d1 01 01"}},
                       {3, 0, {"scsi-send b0 d5 06 01"}},
                       {4, 0, {"scsi-send e5 00 00 00"}},  // the mode from byte 17
                       {5, 0, {"scsi-send e3 00 00 05"}},  // the timer from data[0]
                       {6, 0, {"scsi-send e0 00 00 00"}},
                       {7, 0, {"scsi-send ec 00 00 01"}},
                       {8, -1, {"scsi-send a1 00 00 01"}},
                       {9, 0, {"scsi-send probe"}},
                       {10, -1, {}},
                   },
                   drive);
    // Command 8 gets as far as the ioctl and fails there, whereas 10 is turned down without one.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "marvell_command_interface.cpp:%d marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n"));
}

// Command 9 succeeds here without sending anything, so success says nothing about the drive.
// Command 5 is refused as unknown, which leaves the message checked at the end.
TEST_F(Smart, TheSatInterfaceSendsAtaPassThrough)
{
    MakeDisk();
    ExpectCommands(sat_command_interface, Fd(),
                   {
                       {0, 0, {"sg-io b0 d8 01 00"}},
                       {1, 0, {"sg-io b0 d0 00 01"}},
                       {2, 0, {"sg-io b0 d1 01 01"}},
                       {3, 0, {"sg-io b0 d5 06 01"}},
                       {4, 0, {"sg-io e5 00 00 00"}},  // the mode from the returned sense data
                       {5, -1, {}},
                       {6, 0, {"sg-io e0 00 00 00"}},
                       {7, 0, {"sg-io ec 00 00 01"}},
                       {9, 0, {}},  // nothing to probe
                       {10, -1, {}},
                   },
                   drive);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "sat_command_interface.cpp:%d unknown command:5 \n"));
}

// Even the probe, command 9, fails here, and the empty lists show that no command gets out.
TEST_F(Smart, SasDisksHaveNoInterface)
{
    MakeDisk();
    ExpectCommands(sas_command_interface, Fd(),
                   {{0, -1, {}}, {1, -1, {}}, {7, -1, {}}, {9, -1, {}}}, drive);
}

TEST_F(Smart, AFailingIoctlFailsTheCommand)
{
    MakeDisk();
    const struct {
        KEST_SMART_INTERFACE interface;
        const char *ioctl;
        int command;
        int error;
    } cases[] = {
        {ata_command_interface, smartsim::kHdioCommand, 1, EIO},
        {ata_command_interface, smartsim::kHdioCommand, 9, ENODEV},  // a probe only passes EINVAL
        {marvell_command_interface, smartsim::kScsiSend, 1, EIO},
        {marvell_command_interface, smartsim::kScsiSend, 9, ENODEV},
        {sat_command_interface, smartsim::kSgIo, 1, EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ioctl) + " " + std::to_string(c.command));
        ASSERT_EQ(smartsim::Create(kDisk, drive), 0);
        // The number in the middle selects which call of that ioctl fails, counted from 1; here it
        // is the first.
        ASSERT_EQ(smartsim::SetFaults(kDisk, {{c.ioctl, 1, c.error}}), 0);
        unsigned char data[512];
        // Clears what an earlier case left behind; otherwise an ATA error could show up in the
        // Marvell and SAT cases, which expect 0.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(c.interface(Fd(), c.command, data), -1);
        // Only the ATA interface keeps the error state.
        EXPECT_EQ(QLIBCErrGet(), c.interface == ata_command_interface ? QLIB_ERR_IO : 0);
    }
}

TEST_F(Smart, TheDriverChoosesTheInterface)
{
    MakeDisk("mvSata");
    EXPECT_EQ(KESTSmartctlInterfaceGet(kDisk), marvell_command_interface);
    kest::test::AddSysBlockDisk({"sdc", 1, "M"});
    // sdc is added without naming a driver, so the entry's default applies.
    EXPECT_EQ(KESTSmartctlInterfaceGet("/dev/sdc"), ata_command_interface);
    // sdd has no sysfs entry at all, and the ATA interface is the fallback.
    EXPECT_EQ(KESTSmartctlInterfaceGet("/dev/sdd"), ata_command_interface);
}

TEST_F(Smart, DataReadGivesTheValuesAndCheckedThresholds)
{
    MakeDisk();
    unsigned char values[512];
    unsigned char thresholds[512];
    ASSERT_EQ(SmartDataRead(kDisk, values, thresholds), 0);
    EXPECT_EQ(memcmp(values, drive.values.data(), 512), 0);
    EXPECT_EQ(memcmp(thresholds, drive.thresholds.data(), 512), 0);
    EXPECT_EQ(KESTSmartctlAttrib194Get(values), 35);
    // A null thresholds pointer is allowed and skips the second command. The journal runs over
    // both calls, so it holds values, thresholds, then values again.
    ASSERT_EQ(SmartDataRead(kDisk, values, nullptr), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"hdio-cmd b0 d0 00 01", "hdio-cmd b0 d1 01 01",
                                                "hdio-cmd b0 d0 00 01"}));
}

TEST_F(Smart, DataReadChecksOnlyTheThresholdsSum)
{
    // The true spoils the table's checksum. Both tables are bad here, yet reading the values alone
    // succeeds, so the failure below comes from the thresholds.
    drive.values = SmartTable({{194, {0x23}}}, true);
    drive.thresholds = SmartTable({}, true);
    MakeDisk();
    unsigned char values[512];
    unsigned char thresholds[512];
    ASSERT_EQ(SmartDataRead(kDisk, values, nullptr), 0);
    EXPECT_EQ(SmartDataRead(kDisk, values, thresholds), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "SmartDataRead(%d) read threshhold /dev/sdb fail"));
}

TEST_F(Smart, ADiskWithSmartOffIsEnabledAndAskedOnceMore)
{
    // The first read is refused by the drive, and the call then enables S.M.A.R.T. and reads
    // again. The refused read is in the journal too, which makes three entries.
    drive.smartEnabled = false;
    MakeDisk();
    unsigned char values[512];
    ASSERT_EQ(SmartDataRead(kDisk, values, nullptr), 0);
    EXPECT_EQ(KESTSmartctlAttrib194Get(values), 35);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"hdio-cmd b0 d0 00 01", "hdio-cmd b0 d8 01 00",
                                                "hdio-cmd b0 d0 00 01"}));
}

TEST_F(Smart, DataReadFailsWhenTheDiskCannotBeEnabledOrOpened)
{
    drive.smartEnabled = false;
    MakeDisk();
    // The first command is the read refused because S.M.A.R.T. is off, the second is the enable,
    // so the fault lands on the enable.
    ASSERT_EQ(smartsim::SetFaults(kDisk, {{smartsim::kHdioCommand, 2, EIO}}), 0);
    unsigned char values[512];
    EXPECT_EQ(SmartDataRead(kDisk, values, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "smartctl_enable.cpp:%d AtaSmartEnable failed."));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "SmartDataRead(%d) enable smart /dev/sdb fail"));
    // No device file was made for sdx, so this fails at the open. The two calls after it fail on
    // their null arguments.
    EXPECT_EQ(SmartDataRead("/dev/sdx", values, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "SmartDataRead(%d) open device /dev/sdx fail"));
    EXPECT_EQ(SmartDataRead(nullptr, values, nullptr), -1);
    EXPECT_EQ(SmartDataRead(kDisk, nullptr, nullptr), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "SmartDataRead(%d) Bad parameter"));
}

TEST_F(Smart, FirmwareAndSerialComeTrimmedFromTheIdentifyData)
{
    // Spaces on both sides check that leading padding is removed as well as trailing.
    drive.identify = IdentifyData("  WD-WCC4N1234567  ", "80.00A80");
    MakeDisk();
    char firmware[9];
    char serial[21];
    // The smallest buffers accepted: 8 characters of firmware and 20 of serial number, each with a
    // terminating zero.
    ASSERT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "WD-WCC4N1234567");
    EXPECT_STREQ(firmware, "80.00A80");
    // S.M.A.R.T. is enabled first even though this drive already has it on. The identity then
    // leads to ec, the identify for a drive that is no packet device.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"hdio-cmd b0 d8 01 00", "hdio-identity",
                                                "hdio-cmd ec 00 00 01"}));
}

TEST_F(Smart, AChecksumIsRequiredOnlyWithTheSignature)
{
    const struct {
        bool signature;
        bool badChecksum;
        int result;
    } cases[] = {
        {false, false, 0},  // whatever the sum
        {true, false, 0},
        {true, true, -1},
    };
    for (const auto &c : cases) {
        // Packs the two flags into one number for the trace: 0, 2 and 3 for the three cases.
        SCOPED_TRACE(c.signature * 2 + c.badChecksum);
        drive.identify = IdentifyData("S1", "F1", c.signature, c.badChecksum);
        // Made again on each pass, since the changed identify data has to be handed to the
        // simulator.
        MakeDisk();
        char firmware[9];
        char serial[21];
        EXPECT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, sizeof serial),
                  c.result);
    }
    EXPECT_TRUE(kest::test::SyslogHas(LOG_ERR, "Read identify failed\n"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "SmartFirmAndSerialRead(%d) AtaSmartFirmAndSerialRead fail"));
}

TEST_F(Smart, APacketDeviceIsSentIdentifyPacketDevice)
{
    // The identity ioctl reveals the packet device beforehand, so a1 goes out directly and no ec
    // is tried.
    drive.packet = true;
    MakeDisk();
    char firmware[9];
    char serial[21];
    ASSERT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "WD-WCC4N1234567");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"hdio-cmd b0 d8 01 00", "hdio-identity",
                                                "hdio-cmd a1 00 00 01"}));
}

// There is no identity step on this path, so ec is tried first and a1 follows once it has failed.
// The journal therefore shows both.
TEST_F(Smart, ThroughTheMarvellDriverAPacketDeviceAnswersTheSecondIdentify)
{
    drive.packet = true;
    MakeDisk("mvSata");
    char firmware[9];
    char serial[21];
    ASSERT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, sizeof serial), 0);
    EXPECT_STREQ(firmware, "80.00A80");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"scsi-send b0 d8 01 00", "scsi-send ec 00 00 01",
                                                "scsi-send a1 00 00 01"}));
}

TEST_F(Smart, FirmAndSerialReadRefusesSmallBuffers)
{
    MakeDisk();
    char firmware[9];
    char serial[21];
    // One byte short of the 9 that firmware needs; the next call is one short of the 21 for the
    // serial number.
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, firmware, 8, serial, sizeof serial), -1);
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, 20), -1);
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, nullptr, 9, serial, sizeof serial), -1);
    // Sizes and pointers are checked before anything is sent, including the enable command.
    EXPECT_TRUE(Sent().empty());
    // The identity ioctl is not counted here. Command 1 is the enable and 2 the identify; 3 fails
    // as well, so a second identify could not rescue the call.
    ASSERT_EQ(smartsim::SetFaults(
                  kDisk, {{smartsim::kHdioCommand, 2, EIO}, {smartsim::kHdioCommand, 3, EIO}}),
              0);
    EXPECT_EQ(SmartFirmAndSerialRead(kDisk, firmware, sizeof firmware, serial, sizeof serial), -1);
}

}  // namespace
