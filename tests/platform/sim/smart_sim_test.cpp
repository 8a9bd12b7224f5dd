// The simulated ATA drive behind a device file, reached through the four
// drive-command ioctls as the drivers answer them.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "plat_smart.h"
#include "plat_smart_sim.h"
#include "support/harness/scratch_dir.h"

namespace smartsim = kest::smartsim;

namespace {

// Sends ATA commands to a simulated drive through four ioctls and checks the data, the returned
// registers and the journal. The fixture fills drive_, Open hands it to Create and opens the
// device file, and DriveCommand then works on fd_; a test that wants another drive must change
// drive_ before Open. Changes made by commands, such as the power mode, stay with the device and
// are read back with Load. Text writes a journal entry as the interface followed by command,
// feature, sector number and sector count in hex; a probe has no registers to show.
std::string Text(const smartsim::Command &c)
{
    if (c.probe) {
        return c.interface + " probe";
    }
    char text[64];
    snprintf(text, sizeof text, "%s %02x %02x %02x %02x", c.interface.c_str(), c.command, c.feature,
             c.sectorNumber, c.sectorCount);
    return text;
}

// Holds the drive description, the scratch directory with its device file and the open descriptor.
// Tests may close and replace fd_ themselves; TearDown closes whichever one is current.
class SmartSim : public testing::Test {
protected:
    void SetUp() override
    {
        dir_.Write("sdb", "");
        // Each block is the same ramp shifted by one, starting at 0, 1, 2 and 3, so an answer
        // taken from the wrong block cannot compare equal.
        for (size_t i = 0; i < 512; ++i) {
            drive_.values[i] = static_cast<uint8_t>(i);
            drive_.thresholds[i] = static_cast<uint8_t>(i + 1);
            drive_.identify[i] = static_cast<uint8_t>(i + 2);
            drive_.selfTestLog[i] = static_cast<uint8_t>(i + 3);
        }
        drive_.identify[1] = 0;
        drive_.powerMode = 0x80;
    }
    void TearDown() override
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int Open()
    {
        EXPECT_EQ(smartsim::Create(Device(), drive_), 0);
        fd_ = open(Device().c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd_, 0);
        return fd_;
    }
    std::string Device() const { return dir_ / "sdb"; }

    // HDIO_DRIVE_CMD with the registers command, sector number, feature,
    // sector count.
    int DriveCommand(std::vector<uint8_t> &buffer, uint8_t command, uint8_t sector, uint8_t feature,
                     uint8_t count)
    {
        // Four register bytes go in front of the 512 data bytes. They travel as command, sector
        // number, feature, count, which is not the order the journal shows.
        buffer.assign(4 + 512, 0);
        buffer[0] = command;
        buffer[1] = sector;
        buffer[2] = feature;
        buffer[3] = count;
        return PlatSmartIoctl(fd_, HDIO_DRIVE_CMD, buffer.data());
    }

    std::vector<std::string> Journal() const
    {
        std::vector<std::string> lines;
        for (const auto &command : smartsim::Journal(Device())) {
            lines.push_back(Text(command));
        }
        return lines;
    }

    kest::test::ScratchDir dir_;
    smartsim::Drive drive_;
    int fd_ = -1;
};

TEST_F(SmartSim, AnswersTheDriveCommandsAndRecordsThem)
{
    Open();
    std::vector<uint8_t> buffer;
    const struct {
        uint8_t command, sector, feature, count;
        const smartsim::Block *data;
    } reads[] = {
        {0xB0, 0, 0xD0, 1, &drive_.values},
        {0xB0, 1, 0xD1, 1, &drive_.thresholds},
        {0xB0, 6, 0xD5, 1, &drive_.selfTestLog},
        {0xEC, 0, 0, 1, &drive_.identify},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.feature);
        ASSERT_EQ(DriveCommand(buffer, r.command, r.sector, r.feature, r.count), 0);
        EXPECT_EQ(memcmp(buffer.data() + 4, r.data->data(), 512), 0);
    }
    // This command returns no data block; the power mode comes back in byte 2 of the register
    // bytes.
    ASSERT_EQ(DriveCommand(buffer, 0xE5, 0, 0, 0), 0);
    EXPECT_EQ(buffer[2], 0x80);
    // Command 0xE0 takes the mode from 0x80 to 0, which the next query must show.
    ASSERT_EQ(DriveCommand(buffer, 0xE0, 0, 0, 0), 0);
    ASSERT_EQ(DriveCommand(buffer, 0xE5, 0, 0, 0), 0);
    EXPECT_EQ(buffer[2], 0x00);
    // An unknown command and a log other than the self-test log are refused.
    errno = 0;
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 1, 0xD5, 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(DriveCommand(buffer, 0x25, 0, 0, 1), -1);
    // The probe: the ioctl without a buffer, refused as the driver does.
    errno = 0;
    EXPECT_EQ(PlatSmartIoctl(fd_, HDIO_DRIVE_CMD, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    // Refused commands and the probe are recorded as well. Feature comes before sector number
    // here, so the log read with sector 6 and feature 0xD5 appears as "b0 d5 06 01".
    EXPECT_EQ(Journal(), (std::vector<std::string>{"hdio-cmd b0 d0 00 01", "hdio-cmd b0 d1 01 01",
                                                   "hdio-cmd b0 d5 06 01", "hdio-cmd ec 00 00 01",
                                                   "hdio-cmd e5 00 00 00", "hdio-cmd e0 00 00 00",
                                                   "hdio-cmd e5 00 00 00", "hdio-cmd b0 d5 01 01",
                                                   "hdio-cmd 25 00 00 01", "hdio-cmd probe"}));
    smartsim::Drive now;
    ASSERT_EQ(smartsim::Load(Device(), now), 0);
    EXPECT_EQ(now.powerMode, 0);
}

TEST_F(SmartSim, RefusesTableReadsUntilEnabledAndKeepsTheSwitch)
{
    drive_.smartEnabled = false;
    Open();
    std::vector<uint8_t> buffer;
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), -1);
    // Feature 0xD8 switches S.M.A.R.T. on, and it is accepted while table reads are still refused.
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 1, 0xD8, 0), 0);
    // A new descriptor shows that the switch is kept by the device and not by the open file.
    close(fd_);
    fd_ = open(Device().c_str(), O_RDONLY);
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), 0);
    smartsim::Drive now;
    ASSERT_EQ(smartsim::Load(Device(), now), 0);
    EXPECT_TRUE(now.smartEnabled);
}

TEST_F(SmartSim, APacketDeviceAnswersOnlyIdentifyPacketAndSaysSoInItsIdentity)
{
    drive_.packet = true;
    Open();
    uint8_t identity[512];
    ASSERT_EQ(PlatSmartIoctl(fd_, HDIO_GET_IDENTITY, identity), 0);
    EXPECT_EQ(identity[1] & 0x80, 0x80);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(DriveCommand(buffer, 0xEC, 0, 0, 1), -1);
    ASSERT_EQ(DriveCommand(buffer, 0xA1, 0, 0, 1), 0);
    // The data equal the drive's block, whose byte 1 is 0, so the packet bit seen above belongs to
    // the identity answer alone.
    EXPECT_EQ(memcmp(buffer.data() + 4, drive_.identify.data(), 512), 0);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"hdio-identity 00 00 00 00", "hdio-cmd ec 00 00 01",
                                        "hdio-cmd a1 00 00 01"}));
}

TEST_F(SmartSim, TheMarvellPassThroughReturnsDataWhereTheRegistersWere)
{
    Open();
    // The six-byte command block sits at byte 8, so the registers start at 8 + 6 = 14. The 512
    // data bytes come back from the same place, up to byte 525, and overwrite them.
    uint8_t request[548] = {};
    const uint8_t cdb[6] = {0x0C, 0, 0, 0, 6, 0};
    memcpy(request + 8, cdb, sizeof cdb);
    request[14] = 0xB0;
    request[16] = 0xD0;
    request[17] = 1;
    ASSERT_EQ(PlatSmartIoctl(fd_, SCSI_IOCTL_SEND_COMMAND, request), 0);
    EXPECT_EQ(memcmp(request + 14, drive_.values.data(), 512), 0);

    // The data of the first answer now lie where the registers go, so they are cleared before the
    // next command is set.
    memset(request + 14, 0, sizeof request - 14);
    request[14] = 0xE5;
    ASSERT_EQ(PlatSmartIoctl(fd_, SCSI_IOCTL_SEND_COMMAND, request), 0);
    EXPECT_EQ(request[14], 0x50);  // the status
    EXPECT_EQ(request[17], 0x80);  // the power mode, in the sector count

    request[8] = 0x0D;  // not the vendor command block
    EXPECT_EQ(PlatSmartIoctl(fd_, SCSI_IOCTL_SEND_COMMAND, request), -1);
    EXPECT_EQ(errno, EINVAL);
}

// An SG_IO request of a 16-byte command block, reading 512 bytes into data
// when it is given.
sg_io_hdr_t SgIo(uint8_t (&cdb)[16], uint8_t *data, uint8_t (&sense)[32])
{
    // The header only points at the caller's arrays, which must therefore outlive the ioctl. They
    // are passed by reference so that sizeof gives their full 16 and 32 bytes.
    sg_io_hdr_t io = {};
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_direction = data != nullptr ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    io.dxfer_len = data != nullptr ? 512 : 0;
    io.dxferp = data;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    return io;
}

TEST_F(SmartSim, AtaPassThroughReportsRefusalsAsTheDevicesCheckCondition)
{
    Open();
    const struct {
        uint8_t signatureMid;
        uint8_t status;
        bool data;
    } cases[] = {
        {0x4F, 0, true}, {0x00, 0x02, false},  // a S.M.A.R.T. command without its signature
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signatureMid);
        uint8_t cdb[16] = {0x85, 4 << 1, 0x0E,           0, 0xD0, 0, 1,    0,
                           0,    0,      c.signatureMid, 0, 0xC2, 0, 0xB0, 0};
        uint8_t data[512] = {};
        uint8_t sense[32] = {};
        sg_io_hdr_t io = SgIo(cdb, data, sense);
        // The ioctl succeeds in both cases; a refusal by the drive shows in io.status, where 0x02
        // is a check condition.
        ASSERT_EQ(PlatSmartIoctl(fd_, SG_IO, &io), 0);
        EXPECT_EQ(io.status, c.status);
        // A refused command leaves data at its zeros, so the comparison must come out false.
        EXPECT_EQ(memcmp(data, drive_.values.data(), 512) == 0, c.data);
    }
    // Check power mode returns the registers: the mode is the sector count.
    uint8_t cdb[16] = {0x85, 3 << 1, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE5, 0};
    uint8_t sense[32] = {};
    sg_io_hdr_t io = SgIo(cdb, nullptr, sense);
    ASSERT_EQ(PlatSmartIoctl(fd_, SG_IO, &io), 0);
    // Byte 13 of the sense data means something only if the answer reached that far.
    ASSERT_GT(io.sb_len_wr, 13);
    EXPECT_EQ(sense[13], 0x80);
}

TEST_F(SmartSim, AKnobFailsTheNthIoctlOfAnInterface)
{
    Open();
    // Only the second HDIO_DRIVE_CMD fails; the third works again, and the journal below counts
    // the failed one too.
    ASSERT_EQ(smartsim::SetFaults(Device(), {{smartsim::kHdioCommand, 2, ENODEV}}), 0);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), 0);
    errno = 0;
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), 0);
    EXPECT_EQ(Journal().size(), 3u);
}

TEST_F(SmartSim, ADeviceWithoutADriveGoesToTheKernel)
{
    // Open is bypassed, so no drive is created and the ioctl reaches a regular file, for which the
    // kernel answers ENOTTY.
    fd_ = open(Device().c_str(), O_RDONLY);
    ASSERT_GE(fd_, 0);
    std::vector<uint8_t> buffer;
    errno = 0;
    EXPECT_EQ(DriveCommand(buffer, 0xB0, 0, 0xD0, 1), -1);
    EXPECT_EQ(errno, ENOTTY);
    smartsim::Drive drive;
    EXPECT_EQ(smartsim::Load(Device(), drive), -1);
    EXPECT_TRUE(smartsim::Journal(Device()).empty());
    // Create needs an existing device file, which is why SetUp writes an empty one.
    EXPECT_EQ(smartsim::Create(dir_ / "missing", drive_), -1);
}

}  // namespace
