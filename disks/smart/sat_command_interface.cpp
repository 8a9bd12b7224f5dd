/*
 * Turns a S.M.A.R.T. command number into a SCSI pass-through block and sends it with SG_IO.
 * CommandRegisters supplies the ATA register values, which are placed in the 16-byte block, and
 * the transfer direction follows regs.dataIn. The probe answers 0 without touching the disk, and
 * the idle command is refused here.
 */
#include <cstdint>
#include <cstring>

#include "kest_smart.h"
#include "plat_smart.h"
#include "qlib_log.h"
#include "smart_commands.h"

namespace {

// ATA PASS-THROUGH (16) of the SCSI/ATA translation.
constexpr uint8_t kOpcode = 0x85;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kProtocolNonData = 3;
constexpr uint8_t kFlagsFromDevice = 0x0C;  // byte blocks, transfer from the device
constexpr uint8_t kFlagLengthInCount = 0x02;
constexpr uint8_t kFlagCheckCondition = 0x20;  // return the registers in the sense data
constexpr size_t kSenseSize = 32;
// The 8-byte sense header plus offset 5 in the descriptor gives 13.
constexpr size_t kSensePowerMode = 13;  // the sector count of the ATA status descriptor
constexpr unsigned kTimeoutMs = 20000;

}  // namespace

int sat_command_interface(int fd, int command, unsigned char *data)
{
    if (command == KEST_SMART_CMD_PROBE) {
        return 0;
    }
    kest::disks::AtaRegisters regs;
    if (command == KEST_SMART_CMD_IDLE || !kest::disks::CommandRegisters(command, data, &regs)) {
        QLIB_LOG(LOG_ERR, "%s:%d unknown command:%d \n", command);
        return -1;
    }
    // A buffer is required even by commands that transfer nothing; the power-mode check returns
    // its answer in data[0].
    if (data == nullptr) {
        return -1;
    }
    const bool powerMode = command == KEST_SMART_CMD_CHECK_POWER_MODE;
    uint8_t cdb[16] = {};
    cdb[0] = kOpcode;
    cdb[1] = static_cast<uint8_t>((regs.dataIn ? kProtocolPioIn : kProtocolNonData) << 1);
    // A block read gives 0x0C | 0x02 = 0x0E; the power-mode check gives 0x0C | 0x20 = 0x2C.
    cdb[2] = static_cast<uint8_t>(kFlagsFromDevice | (regs.dataIn ? kFlagLengthInCount : 0) |
                                  (powerMode ? kFlagCheckCondition : 0));
    cdb[4] = regs.feature;
    cdb[6] = regs.sectorCount;
    cdb[8] = regs.sectorNumber;
    if (regs.smart) {
        cdb[10] = 0x4F;
        cdb[12] = 0xC2;
    }
    cdb[14] = regs.command;
    uint8_t sense[kSenseSize] = {};
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = kTimeoutMs;
    if (regs.dataIn) {
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = KEST_SMART_BLOCK_SIZE;
        io.dxferp = data;
    } else {
        io.dxfer_direction = SG_DXFER_NONE;
    }
    if (PlatSmartIoctl(fd, SG_IO, &io) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // Byte 13 exists only if at least 14 sense bytes were written; otherwise data[0] keeps the
    // caller's value.
    if (powerMode && io.sb_len_wr > kSensePowerMode) {
        data[0] = sense[kSensePowerMode];
    }
    return 0;
}
