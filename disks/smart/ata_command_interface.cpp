/*
 * Sends SMART commands to a drive through the HDIO_DRIVE_CMD ioctl. A command is translated into
 * ATA registers at the head of a buffer, and the driver's answer comes back in that same buffer.
 * For commands that return data the caller's block must hold KEST_SMART_BLOCK_SIZE bytes.
 */
#include <cerrno>
#include <cstring>
#include <vector>

#include "kest_smart.h"
#include "plat_smart.h"
#include "qlib_err.h"
#include "smart_commands.h"

namespace {

// HDIO_DRIVE_CMD's buffer: the registers (command, sector number, feature,
// sector count; the status, error and sector count come back in their
// place), then room for 248 sectors of data.
constexpr size_t kRegCommand = 0;
constexpr size_t kRegSector = 1;
constexpr size_t kRegFeature = 2;
constexpr size_t kRegCount = 3;
constexpr size_t kRegAnsweredCount = 2;
constexpr size_t kData = 4;
constexpr size_t kBufferSize = kData + 248 * KEST_SMART_BLOCK_SIZE;
static_assert(kBufferSize == 126980 && kData + KEST_SMART_BLOCK_SIZE <= kBufferSize,
              "the registers, then the data");

// Bit 15 of word 0 of the identity: a packet device.
bool IsPacketDevice(int fd)
{
    uint8_t identity[KEST_SMART_BLOCK_SIZE];
    // A failed query counts as no packet device, so the identify command then goes out unchanged.
    if (PlatSmartIoctl(fd, HDIO_GET_IDENTITY, identity) != 0) {
        return false;
    }
    uint16_t word0 = 0;
    // Copied, not read through a cast pointer, because a byte array need not be aligned for 16-bit
    // access.
    memcpy(&word0, identity, sizeof word0);
    return (word0 & 0x8000) != 0;
}

}  // namespace

int ata_command_interface(int fd, int command, unsigned char *data)
{
    if (command == KEST_SMART_CMD_PROBE) {
        // The probe passes no buffer. EINVAL is taken to mean that the driver knows the request
        // and only objects to the argument, so the interface counts as present.
        if (PlatSmartIoctl(fd, HDIO_DRIVE_CMD, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_IO);
        return -1;
    }
    kest::disks::AtaRegisters regs;
    // The idle command is not offered on this route, and past the probe a null data pointer is
    // refused even for commands that return no block.
    if (command == KEST_SMART_CMD_IDLE || !kest::disks::CommandRegisters(command, data, &regs) ||
        data == nullptr) {
        return -1;
    }
    if ((command == KEST_SMART_CMD_IDENTIFY || command == KEST_SMART_CMD_IDENTIFY_PACKET) &&
        IsPacketDevice(fd)) {
        // On a packet device the two identify commands trade places, whichever of them was asked
        // for.
        regs.command = regs.command == kest::disks::kAtaIdentify ? kest::disks::kAtaIdentifyPacket
                                                                 : kest::disks::kAtaIdentify;
    }
    std::vector<uint8_t> buffer(kBufferSize, 0);
    buffer[kRegCommand] = regs.command;
    buffer[kRegSector] = regs.sectorNumber;
    buffer[kRegFeature] = regs.feature;
    buffer[kRegCount] = regs.sectorCount;
    if (PlatSmartIoctl(fd, HDIO_DRIVE_CMD, buffer.data()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_IO);
        return -1;
    }
    if (command == KEST_SMART_CMD_CHECK_POWER_MODE) {
        // The power mode comes back in a register, so only one byte of the caller's block is
        // written.
        data[0] = buffer[kRegAnsweredCount];
    } else if (regs.dataIn) {
        memcpy(data, buffer.data() + kData, KEST_SMART_BLOCK_SIZE);
    }
    return 0;
}
