#ifndef KEST_PLATFORM_PLAT_SMART_SIM_H
#define KEST_PLATFORM_PLAT_SMART_SIM_H

// A simulated ATA drive behind a disk's device file, for the ioctls of
// plat_smart.h: its S.M.A.R.T. tables, IDENTIFY data and power mode, whether
// S.M.A.R.T. is on, whether it is a packet device. It answers through each of
// the four ioctls as the drivers do, records every ioctl it is sent, and
// fails the ones the fault knobs name. The state lives beside the device
// (StateDir), so a test and the processes it starts see one drive.

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::smartsim {

using Block = std::array<uint8_t, 512>;

struct Drive {
    Block values{};       // SMART READ DATA
    Block thresholds{};   // SMART READ THRESHOLDS
    Block identify{};     // IDENTIFY (PACKET) DEVICE, also the identity HDIO_GET_IDENTITY gives
    Block selfTestLog{};  // SMART READ LOG of address 6
    // Off: the table and log reads are refused until SMART ENABLE.
    bool smartEnabled = true;
    // A packet device: IDENTIFY DEVICE is refused, IDENTIFY PACKET DEVICE
    // answered, and bit 15 of word 0 of its identity is set.
    bool packet = false;
    // CHECK POWER MODE's answer; STANDBY IMMEDIATE makes it 0, IDLE 0xFF.
    uint8_t powerMode = 0xFF;
};

// Interfaces, as journal entries and fault knobs name them.
constexpr const char *kHdioIdentity = "hdio-identity";  // HDIO_GET_IDENTITY
constexpr const char *kHdioCommand = "hdio-cmd";        // HDIO_DRIVE_CMD
constexpr const char *kScsiSend = "scsi-send";          // SCSI_IOCTL_SEND_COMMAND
constexpr const char *kSgIo = "sg-io";                  // SG_IO

// One ioctl the drive was sent, with the ATA registers it carried.
struct Command {
    std::string interface;
    bool probe = false;  // sent without a buffer
    uint8_t command = 0;
    uint8_t feature = 0;
    uint8_t sectorNumber = 0;
    uint8_t sectorCount = 0;
};

// The nth ioctl of an interface (counted since Create) fails with `error`.
struct Fault {
    std::string interface;
    unsigned nth = 1;
    int error = EIO;
};

// The folder of the drive's state: ".smartsim/<name>" beside the device.
std::string StateDir(const std::string &device);

// Gives the device (an existing file or node) a drive; the journal and the
// knobs start empty. 0, or -1 with errno.
int Create(const std::string &device, const Drive &drive);

// The drive as it is now. 0, or -1 with errno.
int Load(const std::string &device, Drive &drive);

// Replaces the fault knobs. 0, or -1 with errno.
int SetFaults(const std::string &device, const std::vector<Fault> &faults);

// Every ioctl since Create, oldest first.
std::vector<Command> Journal(const std::string &device);

}  // namespace kest::smartsim

#endif
