// The simulated ATA drives. A drive's state is a few files in StateDir(): its
// four blocks ("blocks"), its switches ("settings"), the ioctl counters, the
// fault knobs and the journal. Every ioctl takes an exclusive flock on the
// folder's lock file.

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "plat_smart.h"
#include "plat_smart_sim.h"
#include "sim_files.h"
#include "smart_sim_device.h"

namespace kest::smartsim {

namespace {

using simfiles::Lines;
using simfiles::ReadAll;
using simfiles::WriteAll;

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
// Bytes 0 to 7 hold the lengths, the six command block bytes follow at 8, and the registers start
// at 8 + 6 = 14.
constexpr size_t kMvCdb = 8;
constexpr size_t kMvRegisters = 14;
constexpr uint8_t kMvCdbBytes[6] = {0x0C, 0, 0, 0, 6, 0};

// ATA PASS-THROUGH (16) and the sense data it returns.
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kCheckRegisters = 0x20;  // CK_COND
constexpr uint8_t kDriverSense = 0x08;

// The field order matters: RegistersAt and SgIo fill this struct by position.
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

// A journal line is the interface name followed by "probe", or by four hex bytes in the order
// command, feature, sector number, sector count. Reading the S.M.A.R.T. values with a count of 1
// ends in "b0 d0 00 01". ParseCommand depends on this order.
std::string FormatCommand(const Command &c)
{
    if (c.probe) {
        return c.interface + " probe";
    }
    return c.interface + " " + Hex2(c.command) + " " + Hex2(c.feature) + " " +
           Hex2(c.sectorNumber) + " " + Hex2(c.sectorCount);
}

// The reverse of FormatCommand; false when fields are missing. It sets c.probe but never clears
// it, so pass a fresh Command for each line.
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

// Besides being the file's content, this text is what Commit compares to find out whether a switch
// has changed, so every setting that must survive a session has to appear in it.
std::string FormatSettings(const Drive &drive)
{
    return "smart " + std::to_string(drive.smartEnabled ? 1 : 0) + "\npacket " +
           std::to_string(drive.packet ? 1 : 0) + "\npower " + std::to_string(drive.powerMode) +
           "\n";
}

// Lines without a number and unknown keys are skipped, and a key that is absent leaves the drive's
// current value as it is.
void ParseSettings(const std::string &text, Drive &drive)
{
    for (const auto &line : Lines(text)) {
        std::istringstream in(line);
        std::string key;
        unsigned value = 0;
        if (!(in >> key >> value)) {
            continue;
        }
        if (key == "smart") {
            drive.smartEnabled = value != 0;
        } else if (key == "packet") {
            drive.packet = value != 0;
        } else if (key == "power") {
            drive.powerMode = static_cast<uint8_t>(value);
        }
    }
}

// One locked visit to a drive.
class Session {
public:
    // 0, or -1 with errno (ENODEV: the device has no drive).
    int Begin(const std::string &device, bool create = false)
    {
        dir_ = StateDir(device);
        if (create) {
            MakeParent();
        }
        if (lock_.Take(dir_, create) != 0) {
            return -1;
        }
        // Nothing is loaded for a drive being created: the session holds only the lock and a
        // default drive, and Reset must follow to fill it.
        if (create) {
            return 0;
        }
        std::vector<uint8_t> blocks;
        // The file is exactly 4 * 512 = 2048 bytes: values, thresholds, identify data and
        // self-test log, in the order Reset writes them. Any other size counts as no drive.
        if (!ReadAll(Path("blocks"), blocks) || blocks.size() != 4 * kSector) {
            errno = ENODEV;
            return -1;
        }
        for (size_t i = 0; i < kSector; ++i) {
            drive.values[i] = blocks[i];
            drive.thresholds[i] = blocks[kSector + i];
            drive.identify[i] = blocks[2 * kSector + i];
            drive.selfTestLog[i] = blocks[3 * kSector + i];
        }
        std::string text;
        if (ReadAll(Path("settings"), text)) {
            ParseSettings(text, drive);
        }
        // Taken from the parsed drive rather than from the file's text, so a difference in Commit
        // means that this session changed a switch.
        loadedSettings_ = FormatSettings(drive);
        if (ReadAll(Path("counts"), text)) {
            for (const auto &line : Lines(text)) {
                std::istringstream in(line);
                std::string interface;
                unsigned count = 0;
                if (in >> interface >> count) {
                    counts_[interface] = count;
                }
            }
        }
        if (ReadAll(Path("faults"), text)) {
            for (const auto &line : Lines(text)) {
                std::istringstream in(line);
                Fault fault;
                // One fault per line: interface, which ioctl of that interface, and the errno to
                // fail it with. SetFaults writes the same order.
                if (in >> fault.interface >> fault.nth >> fault.error) {
                    faults_.push_back(fault);
                }
            }
        }
        return 0;
    }

    // Makes the session's drive a copy of the fresh one, writes its blocks and empties the
    // counters, faults and journal of any earlier drive. The settings are left to Commit.
    int Reset(const Drive &fresh)
    {
        drive = fresh;
        std::vector<uint8_t> blocks;
        for (const Block *block : {&drive.values, &drive.thresholds, &drive.identify,
                                   &drive.selfTestLog}) {
            blocks.insert(blocks.end(), block->begin(), block->end());
        }
        if (!WriteAll(Path("blocks"), blocks.data(), blocks.size())) {
            return -1;
        }
        for (const char *name : {"counts", "faults", "journal"}) {
            if (!WriteAll(Path(name), "")) {
                return -1;
            }
        }
        // FormatSettings never returns an empty text, so clearing this forces the next Commit to
        // write the settings.
        loadedSettings_.clear();
        return 0;
    }

    // Records the ioctl; the error its knob sets, or 0.
    int Count(const Command &command)
    {
        // The entry and the counter come before the fault check, so an ioctl that is made to fail
        // is journaled and counted too. With a fault at nth 3, the first two ioctls of that
        // interface pass, the third fails and the fourth passes again. Each interface counts on
        // its own.
        journal_.push_back(FormatCommand(command));
        unsigned nth = ++counts_[command.interface];
        for (const auto &fault : faults_) {
            if (fault.interface == command.interface && fault.nth == nth) {
                return fault.error;
            }
        }
        return 0;
    }

    // Stores what the session changed: the settings if a switch differs, and the counters and
    // journal if an ioctl was counted. The four blocks are not written, so a change to them in a
    // command would be lost with the session.
    int Commit()
    {
        std::string settings = FormatSettings(drive);
        if (settings != loadedSettings_ && !WriteAll(Path("settings"), settings)) {
            return -1;
        }
        if (!journal_.empty()) {
            std::string text;
            for (const auto &[interface, count] : counts_) {
                text += interface + " " + std::to_string(count) + "\n";
            }
            if (!WriteAll(Path("counts"), text) ||
                !simfiles::AppendLines(Path("journal"), journal_)) {
                return -1;
            }
        }
        return 0;
    }

    // Ends a handler. The state is committed even when the ioctl is to fail, and errno is set only
    // afterwards because the file calls in Commit may change it. If Commit itself fails, its errno
    // is reported instead of the given error.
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

    // Execute changes this copy in place; Commit carries its switches to disk.
    Drive drive;

private:
    // Take makes only the drive's own folder, so the ".smartsim" folder above it is made first.
    // The result is ignored: the parent usually exists already, and if it is really missing, the
    // mkdir in Take fails and reports that.
    void MakeParent()
    {
        std::string parent = simfiles::DirOf(dir_);
        mkdir(parent.c_str(), 0755);
    }

    std::string dir_;
    // Held from Begin until the session is destroyed, so loading, running the command and
    // committing form one step for other processes that take the lock.
    simfiles::FolderLock lock_;
    std::string loadedSettings_;
    std::map<std::string, unsigned> counts_;
    std::vector<Fault> faults_;
    std::vector<std::string> journal_;
};

// What the drive answers a command with.
struct Answer {
    // Left uninitialised; read it only when hasData is true.
    uint8_t data[kSector];  // a sector, for the commands that return one
    bool hasData = false;
    uint8_t count = 0;      // the returned sector count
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
    // The feature is the third byte of the request but the second field of the struct. Bytes B0 06
    // D5 01 become command B0, feature D5, sector number 06, count 01.
    return {bytes[0], bytes[2], bytes[1], bytes[3]};
}

// Runs one ATA command on the drive: 0, or its refusal as EIO.
int Execute(Drive &drive, const Registers &regs, Answer *answer)
{
    answer->hasData = false;
    // The requested count is echoed back unless the command answers in that register, as the power
    // mode check does.
    answer->count = regs.sectorCount;
    uint8_t *count = &answer->count;
    // Copies a block into the answer and returns 0, so that a case can return its result directly.
    auto give = [&](const Block &block) {
        memcpy(answer->data, block.data(), kSector);
        answer->hasData = true;
        return 0;
    };
    switch (regs.command) {
    case kSmart:
        switch (regs.feature) {
        case kSmartEnable:
            drive.smartEnabled = true;
            return 0;
        case kSmartDisable:
            drive.smartEnabled = false;
            return 0;
        case kSmartReadValues:
            // As with the other S.M.A.R.T. reads, refused while the feature set is switched off;
            // enabling and disabling work in either state.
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
    // The mode travels in the sector count: 0xFF after the idle command, 0x00 after standby
    // immediate.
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
        // A drive answers just one of the two identify commands, chosen by its packet switch, and
        // refuses the other.
        return drive.packet ? EIO : give(drive.identify);
    case kIdentifyPacket:
        return drive.packet ? give(drive.identify) : EIO;
    default:
        return EIO;
    }
}

int HdioIdentity(Session &session, void *argument)
{
    // A null argument is journaled as a probe. The error of a fault knob takes precedence over the
    // EFAULT below.
    int error = session.Count(Command{kHdioIdentity, argument == nullptr});
    if (error == 0 && argument == nullptr) {
        error = EFAULT;
    }
    if (error == 0) {
        // Work on a copy, so the packet mark stays out of the stored identify data. Byte 1 is the
        // high byte of the little-endian word 0, so 0x80 sets bit 15 there: 0x05 becomes 0x85.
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
    int error = session.Count(Sent(kHdioCommand, regs));
    Answer answer;
    if (error == 0) {
        error = Execute(session.drive, regs, &answer);
    }
    if (error == 0) {
        buffer[0] = kStatusReady;
        buffer[1] = 0;
        buffer[2] = answer.count;
        // The block goes out only if the caller asked for at least one sector; its buffer must
        // then hold 4 + 512 = 516 bytes. With a count of 0 only the three register bytes are
        // written.
        if (answer.hasData && regs.sectorCount > 0) {
            memcpy(buffer + 4, answer.data, kSector);
        }
    }
    return session.Finish(error);
}

// The Marvell driver's request. The registers sit at byte 14, and the answer overwrites them
// there: either a whole sector or four register bytes, never both. The caller's buffer needs at
// least 14 + 512 = 526 bytes for commands that return data.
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
    // Compared only after the ioctl is counted, so a request with a wrong command block still
    // appears in the journal but never reaches the drive.
    if (error == 0 && memcmp(buffer + kMvCdb, kMvCdbBytes, sizeof kMvCdbBytes) != 0) {
        error = EINVAL;
    }
    Answer answer;
    if (error == 0) {
        error = Execute(session.drive, regs, &answer);
    }
    if (error == 0) {
        static_assert(kMvRegisters + kSector <= kMvBuffer, "the data fit the request");
        if (answer.hasData) {
            memcpy(r, answer.data, kSector);
        } else {
            // The count comes fourth here, not third as in HDIO_DRIVE_CMD. A power mode check on
            // an idle drive returns 50 00 00 FF.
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
    // Without a full 16-byte command block there are no registers to read; the ioctl is then
    // journaled as a probe and later fails with EINVAL.
    const uint8_t *cdb = io != nullptr && io->cmdp != nullptr && io->cmd_len >= 16
                             ? static_cast<const uint8_t *>(io->cmdp)
                             : nullptr;
    Registers regs;
    if (cdb != nullptr) {
        // In the 16-byte form each register has a high and a low byte; these are the low bytes of
        // feature, count and sector number, plus the command at 14.
        regs = {cdb[14], cdb[4], cdb[8], cdb[6]};
    }
    int error = session.Count(cdb != nullptr ? Sent(kSgIo, regs) : Command{kSgIo, true});
    if (error != 0) {
        return session.Finish(error);
    }
    if (io == nullptr || io->interface_id != 'S' || cdb == nullptr ||
        cdb[0] != kAtaPassThrough16) {
        return session.Finish(EINVAL);
    }
    // The protocol is in bits 1 to 4 of byte 1: 0x08 gives 4, PIO data-in.
    uint8_t protocol = static_cast<uint8_t>((cdb[1] >> 1) & 0x0F);
    bool dataIn = protocol == kProtocolPioIn;
    // The copy of the sector further down relies on this check of direction, pointer and length,
    // and is therefore made only for PIO data-in.
    if (dataIn && (io->dxfer_direction != SG_DXFER_FROM_DEV || io->dxferp == nullptr ||
                   io->dxfer_len < kSector)) {
        return session.Finish(EINVAL);
    }
    io->status = 0;
    io->masked_status = 0;
    io->host_status = 0;
    io->driver_status = 0;
    io->sb_len_wr = 0;
    io->resid = 0;
    Answer answer;
    // S.M.A.R.T. commands must carry 4F and C2 in the middle and high LBA registers. Without them
    // the command is refused before Execute, so no switch changes.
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
        // With CK_COND set, a command that succeeded also ends in a check condition, because the
        // sense data is the way the registers get back. The header's 8 bytes and the 14-byte
        // descriptor fill the 22 bytes of the array: the count is at 13, the status at 21.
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
    // A first byte of 0 means that no sense data was built, and the status stays good.
    if (sense[0] != 0) {
        io->status = kCheckCondition;
        io->masked_status = kCheckCondition >> 1;
        io->driver_status = kDriverSense;
        if (io->sbp != nullptr) {
            // The caller's buffer may be shorter than the sense data: with mx_sb_len 18, 18 of the
            // 22 bytes are copied and reported.
            size_t length = std::min<size_t>(sizeof sense, io->mx_sb_len);
            memcpy(io->sbp, sense, length);
            io->sb_len_wr = static_cast<unsigned char>(length);
        }
    }
    return session.Finish(0);
}

}  // namespace

// "/dev/sda" keeps its state in "/dev/.smartsim/sda", and a bare "sda" in "./.smartsim/sda".
// Devices of the same name in different folders stay apart.
std::string StateDir(const std::string &device)
{
    size_t slash = device.rfind('/');
    std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    return simfiles::DirOf(device) + "/.smartsim/" + name;
}

// The device itself must exist. A drive already simulated there is replaced along with its journal
// and counters.
int Create(const std::string &device, const Drive &drive)
{
    struct stat st;
    if (stat(device.c_str(), &st) != 0) {
        return -1;
    }
    Session session;
    if (session.Begin(device, true) != 0 || session.Reset(drive) != 0) {
        return -1;
    }
    return session.Commit();
}

int Load(const std::string &device, Drive &drive)
{
    Session session;
    if (session.Begin(device) != 0) {
        return -1;
    }
    drive = session.drive;
    return 0;
}

// Replaces the whole set of faults; an empty list removes them. The counters are not reset, so nth
// counts from the drive's creation. The text is complete before anything is written, so an invalid
// fault leaves the old set in place.
int SetFaults(const std::string &device, const std::vector<Fault> &faults)
{
    Session session;
    if (session.Begin(device) != 0) {
        return -1;
    }
    std::string text;
    for (const auto &fault : faults) {
        // The fields are separated by white space, so an empty name or one with a blank would
        // shift the others when Begin reads the line.
        if (fault.interface.empty() || fault.interface.find_first_of(" \t\n") != std::string::npos) {
            errno = EINVAL;
            return -1;
        }
        text += fault.interface + " " + std::to_string(fault.nth) + " " +
                std::to_string(fault.error) + "\n";
    }
    return WriteAll(session.Path("faults"), text) ? 0 : -1;
}

// Returns the recorded ioctls oldest first. The list is also empty when the drive or its journal
// can't be read. Reading adds no entry.
std::vector<Command> Journal(const std::string &device)
{
    std::vector<Command> journal;
    Session session;
    std::string text;
    if (session.Begin(device) != 0 || !ReadAll(session.Path("journal"), text)) {
        return journal;
    }
    for (const auto &line : Lines(text)) {
        Command command;
        if (ParseCommand(line, command)) {
            journal.push_back(command);
        }
    }
    return journal;
}

namespace device {

// Looks for the blocks file without taking the lock, so it neither waits nor creates anything.
bool Simulated(const std::string &device)
{
    struct stat st;
    return stat((StateDir(device) + "/blocks").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Ioctl(const std::string &device, unsigned long request, void *argument)
{
    Session session;
    if (session.Begin(device) != 0) {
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
    default:
        // Unknown requests return without Finish, so they are neither counted nor journaled.
        errno = ENOTTY;
        return -1;
    }
}

}  // namespace device

}  // namespace kest::smartsim
