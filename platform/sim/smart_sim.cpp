// The simulated ATA drives. A drive's state is a folder, StateDir(): its four
// blocks, its switches, the ioctl counters and fault knobs, and the journal.
// Every ioctl takes the folder's lock.

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "path_parts.h"
#include "plat_smart.h"
#include "plat_smart_sim.h"
#include "sim_state.h"
#include "smart_sim_device.h"

namespace kest::smartsim {

namespace {

using platform::SimAppendLine;
using platform::SimReadFile;
using platform::SimWriteFile;

constexpr size_t kSector = 512;

// ATA commands and S.M.A.R.T. features the drive knows.
constexpr uint8_t kSmart = 0xB0;
constexpr uint8_t kSmartReadValues = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;
constexpr uint8_t kSmartReadLog = 0xD5;
constexpr uint8_t kSmartEnable = 0xD8;
constexpr uint8_t kSmartDisable = 0xD9;
constexpr uint8_t kSelfTestLogAddress = 6;
constexpr uint8_t kCheckPowerMode = 0xE5;
constexpr uint8_t kIdle = 0xE3;
constexpr uint8_t kStandbyImmediate = 0xE0;
constexpr uint8_t kIdentify = 0xEC;
constexpr uint8_t kIdentifyPacket = 0xA1;

constexpr uint8_t kStatusReady = 0x50;  // DRDY | DSC

// The Marvell driver's request: lengths, a vendor command block, then the ATA
// registers, whose place the returned data take.
constexpr size_t kMvBuffer = 548;
// The vendor block takes bytes 8 to 13 and the registers start right behind it at 14.
constexpr size_t kMvCdb = 8;
constexpr size_t kMvRegisters = 14;
constexpr uint8_t kMvCdbBytes[6] = {0x0C, 0, 0, 0, 6, 0};

// ATA PASS-THROUGH (16) and the sense data it returns.
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kCheckRegisters = 0x20;  // CK_COND
constexpr uint8_t kDriverSense = 0x08;

// The registers that Execute looks at and the journal records. RegistersAt and SgIo fill them by
// position, so the order of the fields must not change.
struct Registers {
    uint8_t command = 0;
    uint8_t feature = 0;
    uint8_t sectorNumber = 0;
    uint8_t sectorCount = 0;
};

std::string Hex2(uint8_t value)
{
    char text[4];
    snprintf(text, sizeof text, "%02x", value);
    return text;
}

// Writes the line that ParseCommand reads back: the interface, then "probe" or four hexadecimal
// bytes, such as "b0 d0 00 01" for reading the values with a sector count of 1.
std::string FormatCommand(const Command &c)
{
    if (c.probe) {
        return c.interface + " probe";
    }
    return c.interface + " " + Hex2(c.command) + " " + Hex2(c.feature) + " " +
           Hex2(c.sectorNumber) + " " + Hex2(c.sectorCount);
}

// Splits at white space, so an interface must be a single word. A probe line sets nothing but the
// interface and the flag, and the flag is not cleared for other lines, so the caller passes a
// fresh Command. False means that fields are missing.
bool ParseCommand(const std::string &line, Command &c)
{
    std::istringstream in(line);
    std::string command, feature, sector, count;
    if (!(in >> c.interface >> command)) {
        return false;
    }
    if (command == "probe") {
        c.probe = true;
        return true;
    }
    if (!(in >> feature >> sector >> count)) {
        return false;
    }
    c.command = static_cast<uint8_t>(strtoul(command.c_str(), nullptr, 16));
    c.feature = static_cast<uint8_t>(strtoul(feature.c_str(), nullptr, 16));
    c.sectorNumber = static_cast<uint8_t>(strtoul(sector.c_str(), nullptr, 16));
    c.sectorCount = static_cast<uint8_t>(strtoul(count.c_str(), nullptr, 16));
    return true;
}

// The folder of a state, its parent made first when asked.
std::string Prepared(const std::string &dir, bool create)
{
    if (create) {
        // The result is not checked: a parent that exists already is fine, and if there is still
        // none, the mkdir in SimState fails in turn.
        mkdir(base::PathFolder(dir).c_str(), 0755);
    }
    return dir;
}

// One locked visit to a drive: its blocks in "blocks", its switches, counters
// and knobs in the state, every ioctl in "journal".
class Session {
public:
    // dir_ is declared before state_ and so is set first. That order matters, because SimState
    // creates just the last folder of the path and needs its parent in place. The lock lasts as
    // long as the Session.
    Session(const std::string &device, bool create = false)
        : dir_(Prepared(StateDir(device), create)), state_(dir_, create)
    {
    }

    // 0, or -1 with errno (ENODEV: the device has no drive).
    int Load()
    {
        if (!state_.Ok()) {
            return -1;
        }
        std::string blocks = SimReadFile(Path("blocks"));
        // A drive has exactly 2048 bytes of blocks, 4 times 512. A missing file reads as empty, so
        // it ends here too, as does a file that was cut short.
        if (blocks.size() != 4 * kSector) {
            errno = ENODEV;
            return -1;
        }
        // The same order as in Reset: the values at byte 0, the thresholds at 512, the identify
        // block at 1024 and the self-test log at 1536.
        Block *parts[] = {&drive.values, &drive.thresholds, &drive.identify, &drive.selfTestLog};
        for (size_t i = 0; i < 4; ++i) {
            memcpy(parts[i]->data(), blocks.data() + i * kSector, kSector);
        }
        // Missing keys read as S.M.A.R.T. on, no packet device and power mode 0xFF.
        drive.smartEnabled = state_.Number("smart", 1) != 0;
        drive.packet = state_.Number("packet") != 0;
        drive.powerMode = static_cast<uint8_t>(state_.Number("power", 0xFF));
        return 0;
    }

    // Starts the drive afresh, whatever the folder held. The blocks and the empty journal are
    // written at once, but the cleared state is in memory until Commit saves it, so Commit must
    // follow.
    int Reset(const Drive &fresh)
    {
        if (!state_.Ok()) {
            return -1;
        }
        drive = fresh;
        std::string blocks;
        for (const Block *block :
             {&drive.values, &drive.thresholds, &drive.identify, &drive.selfTestLog}) {
            blocks.append(block->begin(), block->end());
        }
        // Drops the counters and fault knobs along with the switches; Commit puts the switches
        // back from the drive.
        state_.Clear();
        return SimWriteFile(Path("blocks"), blocks) && SimWriteFile(Path("journal"), "") ? 0 : -1;
    }

    // Records the ioctl; the error its knob sets, or 0.
    int Count(const Command &command)
    {
        // The line is only queued here, and Commit appends it. The counter starts at 1 for each
        // interface and goes on across processes, so the third ioctl of an interface looks up the
        // knob "fault.<interface>.3". A knob that was not set reads as 0, no error.
        journal_.push_back(FormatCommand(command));
        uint32_t nth = state_.Count("count." + command.interface);
        return static_cast<int>(
            state_.Number("fault." + command.interface + "." + std::to_string(nth)));
    }

    // Replaces the knobs set before but leaves the counters alone, so a fault's nth counts from
    // the creation of the drive and not from this call.
    void SetFaults(const std::vector<Fault> &faults)
    {
        state_.EraseWithPrefix("fault.");
        for (const auto &fault : faults) {
            state_.SetNumber("fault." + fault.interface + "." + std::to_string(fault.nth),
                             static_cast<uint32_t>(fault.error));
        }
    }

    // Saves the switches, counters and knobs, then appends the queued journal lines. The blocks
    // are not written, so a change to them in the drive would be lost. The state goes first, so a
    // failed save adds nothing to the journal.
    int Commit()
    {
        state_.SetNumber("smart", drive.smartEnabled ? 1 : 0);
        state_.SetNumber("packet", drive.packet ? 1 : 0);
        state_.SetNumber("power", drive.powerMode);
        if (!state_.Save()) {
            return -1;
        }
        for (const auto &line : journal_) {
            if (!SimAppendLine(Path("journal"), line)) {
                return -1;
            }
        }
        return 0;
    }

    // The common end of the ioctl handlers. It commits even when the ioctl fails, so that a failed
    // one is counted and journaled as well. errno is set after the commit, whose file calls could
    // change it.
    int Finish(int error)
    {
        if (Commit() != 0) {
            return -1;
        }
        if (error != 0) {
            errno = error;
            return -1;
        }
        return 0;
    }

    std::string Path(const char *name) const { return dir_ + "/" + name; }

    // The working copy: Load fills it, Execute changes its switches, and Commit saves them.
    Drive drive;

private:
    std::string dir_;
    platform::SimState state_;
    std::vector<std::string> journal_;
};

// What the drive answers a command with.
struct Answer {
    // Holds nothing meaningful until hasData is true, so check that first.
    uint8_t data[kSector];  // a sector, for the commands that return one
    bool hasData = false;
    uint8_t count = 0;  // the returned sector count
};

// The ioctl as the journal records it.
Command Sent(const char *interface, const Registers &regs)
{
    return {interface, false, regs.command, regs.feature, regs.sectorNumber, regs.sectorCount};
}

// The registers of a request that lays them out command, sector number,
// feature, sector count (HDIO_DRIVE_CMD and the Marvell request alike).
Registers RegistersAt(const uint8_t *bytes)
{
    // The two middle bytes change places, as Registers has the feature before the sector number:
    // B0 00 D0 01 becomes command B0, feature D0, sector number 0, count 1.
    return {bytes[0], bytes[2], bytes[1], bytes[3]};
}

// Runs one ATA command on the drive: 0, or its refusal as EIO.
int Execute(Drive &drive, const Registers &regs, Answer *answer)
{
    answer->hasData = false;
    // The sector count comes back as it was sent, except from the power mode check, which puts the
    // mode there.
    answer->count = regs.sectorCount;
    uint8_t *count = &answer->count;
    auto give = [&](const Block &block) {
        memcpy(answer->data, block.data(), kSector);
        answer->hasData = true;
        return 0;
    };
    switch (regs.command) {
    case kSmart:
        switch (regs.feature) {
        // Enable and disable work in either state, while the reads below are refused as long as
        // S.M.A.R.T. is off.
        case kSmartEnable:
            drive.smartEnabled = true;
            return 0;
        case kSmartDisable:
            drive.smartEnabled = false;
            return 0;
        case kSmartReadValues:
            return drive.smartEnabled ? give(drive.values) : EIO;
        case kSmartReadThresholds:
            return drive.smartEnabled ? give(drive.thresholds) : EIO;
        case kSmartReadLog:
            return drive.smartEnabled && regs.sectorNumber == kSelfTestLogAddress
                       ? give(drive.selfTestLog)
                       : EIO;
        default:
            return EIO;
        }
    // Asking does not change the mode. The answer is 0xFF after an idle command and 0x00 after a
    // standby command.
    case kCheckPowerMode:
        *count = drive.powerMode;
        return 0;
    case kIdle:
        drive.powerMode = 0xFF;
        return 0;
    case kStandbyImmediate:
        drive.powerMode = 0x00;
        return 0;
    case kIdentify:
        // The two identify commands exclude each other: a packet device refuses this one and
        // answers the next, and other drives do the reverse. A caller can tell the kinds apart by
        // that.
        return drive.packet ? EIO : give(drive.identify);
    case kIdentifyPacket:
        return drive.packet ? give(drive.identify) : EIO;
    default:
        return EIO;
    }
}

int HdioIdentity(Session &session, void *argument)
{
    // Counted before the argument is checked, so a null argument is journaled as a probe and an
    // error from a knob wins over EFAULT.
    int error = session.Count(Command{kHdioIdentity, argument == nullptr});
    if (error == 0 && argument == nullptr) {
        error = EFAULT;
    }
    if (error == 0) {
        // A copy, so that the drive's own block stays as it is. Byte 1 is the high byte of word 0,
        // whose top bit marks a packet device.
        Block identity = session.drive.identify;
        if (session.drive.packet) {
            identity[1] |= 0x80;
        }
        memcpy(argument, identity.data(), kSector);
    }
    return session.Finish(error);
}

// HDIO_DRIVE_CMD: registers command, sector number, feature, sector count;
// the status, error and sector count come back in their place, the data
// after them.
int HdioCommand(Session &session, void *argument)
{
    auto *buffer = static_cast<uint8_t *>(argument);
    if (buffer == nullptr) {
        int error = session.Count(Command{kHdioCommand, true});
        return session.Finish(error != 0 ? error : EINVAL);
    }
    Registers regs = RegistersAt(buffer);
    // The registers are read and recorded before the answer overwrites them. When a knob sets an
    // error, the command does not run and the drive stays unchanged.
    int error = session.Count(Sent(kHdioCommand, regs));
    Answer answer;
    if (error == 0) {
        error = Execute(session.drive, regs, &answer);
    }
    if (error == 0) {
        buffer[0] = kStatusReady;
        buffer[1] = 0;
        buffer[2] = answer.count;
        // A sector count of 0 means that the caller has no room behind the four bytes. Otherwise
        // one sector is copied whatever the count, which fills 516 bytes.
        if (answer.hasData && regs.sectorCount > 0) {
            memcpy(buffer + 4, answer.data, kSector);
        }
    }
    return session.Finish(error);
}

// The Marvell request: the same course as HdioCommand, but the vendor block must match and the
// answer is written over the registers.
int ScsiSend(Session &session, void *argument)
{
    auto *buffer = static_cast<uint8_t *>(argument);
    if (buffer == nullptr) {
        int error = session.Count(Command{kScsiSend, true});
        return session.Finish(error != 0 ? error : EINVAL);
    }
    uint8_t *r = buffer + kMvRegisters;
    Registers regs = RegistersAt(r);
    int error = session.Count(Sent(kScsiSend, regs));
    // Checked after the count, so a request with a wrong vendor block still shows in the journal
    // with its registers.
    if (error == 0 && memcmp(buffer + kMvCdb, kMvCdbBytes, sizeof kMvCdbBytes) != 0) {
        error = EINVAL;
    }
    Answer answer;
    if (error == 0) {
        error = Execute(session.drive, regs, &answer);
    }
    if (error == 0) {
        static_assert(kMvRegisters + kSector <= kMvBuffer, "the data fit the request");
        // Data take the place of the registers, so no status comes back with them. Without data
        // the sector count is in the fourth byte, not in the third as for HDIO_DRIVE_CMD.
        if (answer.hasData) {
            memcpy(r, answer.data, kSector);
        } else {
            r[0] = kStatusReady;
            r[1] = 0;
            r[2] = 0;
            r[3] = answer.count;
        }
    }
    return session.Finish(error);
}

// SG_IO with ATA PASS-THROUGH (16). What the drive refuses comes back as the
// device's check condition; only a malformed request fails the ioctl.
int SgIo(Session &session, void *argument)
{
    auto *io = static_cast<sg_io_hdr_t *>(argument);
    // Null for a missing header, a missing command or one shorter than 16 bytes, so the code below
    // has one thing to test. Such a request is journaled as a probe.
    const uint8_t *cdb = io != nullptr && io->cmdp != nullptr && io->cmd_len >= 16
                             ? static_cast<const uint8_t *>(io->cmdp)
                             : nullptr;
    Registers regs;
    if (cdb != nullptr) {
        // The places in the 16-byte command: ATA command at 14, feature at 4, sector number at 8,
        // sector count at 6.
        regs = {cdb[14], cdb[4], cdb[8], cdb[6]};
    }
    int error = session.Count(cdb != nullptr ? Sent(kSgIo, regs) : Command{kSgIo, true});
    if (error != 0) {
        return session.Finish(error);
    }
    if (io == nullptr || io->interface_id != 'S' || cdb == nullptr || cdb[0] != kAtaPassThrough16) {
        return session.Finish(EINVAL);
    }
    // The protocol is in bits 1 to 4: a byte of 0x08 gives 4, PIO data-in.
    uint8_t protocol = static_cast<uint8_t>((cdb[1] >> 1) & 0x0F);
    bool dataIn = protocol == kProtocolPioIn;
    // Tested before the command runs, so a request without room for a sector changes nothing on
    // the drive.
    if (dataIn && (io->dxfer_direction != SG_DXFER_FROM_DEV || io->dxferp == nullptr ||
                   io->dxfer_len < kSector)) {
        return session.Finish(EINVAL);
    }
    // Cleared so that values left from an earlier use of the header are not taken for this
    // command's result.
    io->status = 0;
    io->masked_status = 0;
    io->host_status = 0;
    io->driver_status = 0;
    io->sb_len_wr = 0;
    io->resid = 0;
    Answer answer;
    // S.M.A.R.T. commands must carry 4F and C2 in the LBA middle and high registers. Without them
    // the drive refuses, and Execute does not run.
    bool signature = regs.command != kSmart || (cdb[10] == 0x4F && cdb[12] == 0xC2);
    int refused = signature ? Execute(session.drive, regs, &answer) : EIO;
    uint8_t sense[22] = {};
    if (refused != 0) {
        sense[0] = 0x70;  // fixed format: aborted command
        sense[2] = 0x0B;
        sense[7] = 10;
    } else {
        if (answer.hasData && dataIn) {
            memcpy(io->dxferp, answer.data, kSector);
        }
        // With CK_COND set, a command that succeeds also ends in a check condition, because the
        // registers travel in the sense data. A power mode check on an idle drive then gives 0xFF
        // in byte 13.
        if ((cdb[2] & kCheckRegisters) != 0) {
            sense[0] = 0x72;  // descriptor format, ATA status return descriptor
            sense[1] = 0x01;
            sense[3] = 0x1D;
            sense[7] = 14;
            sense[8] = 0x09;
            sense[9] = 0x0C;
            sense[13] = answer.count;
            sense[21] = kStatusReady;
        }
    }
    // A first byte other than 0 means that one of the two branches above filled the sense data.
    if (sense[0] != 0) {
        io->status = kCheckCondition;
        io->masked_status = kCheckCondition >> 1;
        io->driver_status = kDriverSense;
        if (io->sbp != nullptr) {
            // Cut to the caller's buffer, and sb_len_wr tells how much of it was filled.
            size_t length = std::min<size_t>(sizeof sense, io->mx_sb_len);
            memcpy(io->sbp, sense, length);
            io->sb_len_wr = static_cast<unsigned char>(length);
        }
    }
    return session.Finish(0);
}

}  // namespace

// The state lies beside the device, under the device's own name: /dev/sda has /dev/.smartsim/sda.
std::string StateDir(const std::string &device)
{
    return base::PathJoin(base::PathJoin(base::PathFolder(device), ".smartsim"),
                          base::PathName(device));
}

int Create(const std::string &device, const Drive &drive)
{
    struct stat st;
    // The device itself must exist; stat leaves the errno.
    if (stat(device.c_str(), &st) != 0) {
        return -1;
    }
    Session session(device, true);
    if (session.Reset(drive) != 0) {
        return -1;
    }
    return session.Commit();
}

// Reads the drive without Count or Commit, so a look from a test does not show in the counters or
// the journal.
int Load(const std::string &device, Drive &drive)
{
    Session session(device);
    if (session.Load() != 0) {
        return -1;
    }
    drive = session.drive;
    return 0;
}

int SetFaults(const std::string &device, const std::vector<Fault> &faults)
{
    for (const auto &fault : faults) {
        // The interface becomes part of a key, "fault.<interface>.<nth>", in a file of lines split
        // at the first space. White space would break the line, and a dot would blur the parts of
        // the key. All faults are checked before the drive is opened, so a bad one changes
        // nothing.
        if (fault.interface.empty() ||
            fault.interface.find_first_of(" \t\n.") != std::string::npos) {
            errno = EINVAL;
            return -1;
        }
    }
    Session session(device);
    if (session.Load() != 0) {
        return -1;
    }
    session.SetFaults(faults);
    return session.Commit();
}

// The recorded ioctls, oldest first. The list is also empty when the drive cannot be loaded. The
// Session keeps the lock while the file is read, so no ioctl adds lines meanwhile.
std::vector<Command> Journal(const std::string &device)
{
    std::vector<Command> journal;
    Session session(device);
    if (session.Load() != 0) {
        return journal;
    }
    std::istringstream lines(SimReadFile(session.Path("journal")));
    for (std::string line; std::getline(lines, line);) {
        Command command;
        if (ParseCommand(line, command)) {
            journal.push_back(command);
        }
    }
    return journal;
}

namespace device {

// Only looks for the blocks file and takes no lock; Load does the check of its size.
bool Simulated(const std::string &device)
{
    struct stat st;
    return stat((StateDir(device) + "/blocks").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Ioctl(const std::string &device, unsigned long request, void *argument)
{
    // A new Session for each call: the drive comes from the folder every time, and the lock is
    // held until the handler has committed and returned.
    Session session(device);
    if (session.Load() != 0) {
        return -1;
    }
    switch (request) {
    case HDIO_GET_IDENTITY:
        return HdioIdentity(session, argument);
    case HDIO_DRIVE_CMD:
        return HdioCommand(session, argument);
    case SCSI_IOCTL_SEND_COMMAND:
        return ScsiSend(session, argument);
    case SG_IO:
        return SgIo(session, argument);
    // An unknown request is neither counted nor journaled.
    default:
        errno = ENOTTY;
        return -1;
    }
}

}  // namespace device

}  // namespace kest::smartsim
