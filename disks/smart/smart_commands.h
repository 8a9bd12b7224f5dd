#ifndef KEST_DISKS_SMART_COMMANDS_H
#define KEST_DISKS_SMART_COMMANDS_H

// The command set every S.M.A.R.T. command interface carries, as ATA
// registers.

#include <cstdint>

#include "kest_smart.h"

namespace kest::disks {

struct AtaRegisters {
    uint8_t command;
    uint8_t feature;
    uint8_t sectorNumber;
    uint8_t sectorCount;
    bool dataIn;  // the drive returns one 512-byte block
    bool smart;   // a S.M.A.R.T. command, which carries the signature 0x4F 0xC2
};

constexpr uint8_t kAtaSmart = 0xB0;
constexpr uint8_t kAtaIdentify = 0xEC;
constexpr uint8_t kAtaIdentifyPacket = 0xA1;

// The registers of a command number; false for the probe and numbers outside
// the table. The idle command takes its timer from data[0].
inline bool CommandRegisters(int command, const unsigned char *data, AtaRegisters *regs)
{
    switch (command) {
    case KEST_SMART_CMD_ENABLE:
        *regs = {kAtaSmart, 0xD8, 1, 0, false, true};
        return true;
    case KEST_SMART_CMD_READ_VALUES:
        *regs = {kAtaSmart, 0xD0, 0, 1, true, true};
        return true;
    case KEST_SMART_CMD_READ_THRESHOLDS:
        *regs = {kAtaSmart, 0xD1, 1, 1, true, true};
        return true;
    case KEST_SMART_CMD_READ_LOG:
        *regs = {kAtaSmart, 0xD5, 6, 1, true, true};
        return true;
    case KEST_SMART_CMD_CHECK_POWER_MODE:
        *regs = {0xE5, 0, 0, 0, false, false};
        return true;
    case KEST_SMART_CMD_IDLE:
        if (data == nullptr) {
            return false;
        }
        *regs = {0xE3, 0, 0, data[0], false, false};
        return true;
    case KEST_SMART_CMD_STANDBY:
        *regs = {0xE0, 0, 0, 0, false, false};
        return true;
    case KEST_SMART_CMD_IDENTIFY:
        *regs = {kAtaIdentify, 0, 0, 1, true, false};
        return true;
    case KEST_SMART_CMD_IDENTIFY_PACKET:
        *regs = {kAtaIdentifyPacket, 0, 0, 1, true, false};
        return true;
    default:
        return false;
    }
}

// 1 when the 512 bytes sum to 0 modulo 256.
inline bool BlockSumIsZero(const unsigned char *block)
{
    unsigned sum = 0;
    for (int i = 0; i < KEST_SMART_BLOCK_SIZE; ++i) {
        sum += block[i];
    }
    return (sum & 0xFF) == 0;
}

}  // namespace kest::disks

#endif
