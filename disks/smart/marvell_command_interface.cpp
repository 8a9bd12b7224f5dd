/*
 * Sends SMART commands through SCSI_IOCTL_SEND_COMMAND to a driver that expects ATA registers
 * behind a vendor command block. The probe only asks whether the ioctl is known; other commands
 * are translated into registers, placed in a fixed request and sent. The answer is read from the
 * same buffer.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kest_smart.h"
#include "plat_smart.h"
#include "qlib_log.h"
#include "smart_commands.h"

namespace {

// The Marvell SoC SATA driver's request: input and output lengths, a vendor
// command block, then the ATA registers (command, sector number, feature,
// sector count). The returned data take the registers' place.
constexpr size_t kInLength = 0;
constexpr size_t kOutLength = 4;
constexpr size_t kCdb = 8;
constexpr size_t kRegCommand = 14;
constexpr size_t kRegSector = 15;
constexpr size_t kRegFeature = 16;
constexpr size_t kRegCount = 17;
constexpr size_t kData = 14;
constexpr size_t kBufferSize = 548;
constexpr uint32_t kLength = 540;
constexpr uint8_t kVendorCdb[6] = {0x0C, 0, 0, 0, 6, 0};
// The command block fills bytes 8 to 13, so the registers must begin at 14. Returned data of 512
// bytes from there end at 526, inside the 548.
static_assert(kCdb + sizeof kVendorCdb == kRegCommand &&
                  kData + KEST_SMART_BLOCK_SIZE <= kBufferSize && kLength == kBufferSize - kCdb,
              "the request's layout");

}  // namespace

int marvell_command_interface(int fd, int command, unsigned char *data)
{
    if (command == KEST_SMART_CMD_PROBE) {
        // EINVAL for the missing argument still shows that the request is known, so it counts as
        // success.
        if (PlatSmartIoctl(fd, SCSI_IOCTL_SEND_COMMAND, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    kest::disks::AtaRegisters regs;
    if (!kest::disks::CommandRegisters(command, data, &regs) || data == nullptr) {
        return -1;
    }
    // Zeroed so that no old stack contents go out in the unused bytes.
    uint8_t buffer[kBufferSize] = {};
    // Both lengths go in as the host's 32-bit numbers and leave out the two length words
    // themselves: 548 - 8 = 540.
    memcpy(buffer + kInLength, &kLength, sizeof kLength);
    memcpy(buffer + kOutLength, &kLength, sizeof kLength);
    memcpy(buffer + kCdb, kVendorCdb, sizeof kVendorCdb);
    buffer[kRegCommand] = regs.command;
    buffer[kRegSector] = regs.sectorNumber;
    buffer[kRegFeature] = regs.feature;
    buffer[kRegCount] = regs.sectorCount;
    if (PlatSmartIoctl(fd, SCSI_IOCTL_SEND_COMMAND, buffer) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    if (command == KEST_SMART_CMD_CHECK_POWER_MODE) {
        // The power mode is read from where the sector count was sent, and only this one byte is
        // handed back.
        data[0] = buffer[kRegCount];
    } else if (regs.dataIn) {
        memcpy(data, buffer + kData, KEST_SMART_BLOCK_SIZE);
    }
    return 0;
}
