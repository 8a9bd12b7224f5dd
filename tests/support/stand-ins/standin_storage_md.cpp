// The mdadm forms that change arrays: they keep the md simulation, its
// sysfs view and the members' real superblocks in step, as mdadm and the
// kernel would.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/formats/md_superblock.h"
#include "plat_block.h"
#include "plat_md_sim.h"
#include "support/stand-ins/standin_storage_forms.h"
#include "support/stand-ins/standin_storage_handlers.h"

namespace kest::test::standin {

namespace {

// Runs the mdadm commands against a simulated array per md number. A changing handler turns the md
// path into a number, loads the array with Running, checks, alters its local copy, in several
// cases has WriteSuperblocks put the new shape on the members, and ends in Keep, which saves the
// copy; a refused change returns before either write. MdAssemble goes the other way and builds the
// array from the members' superblocks. Handlers that add or remove a member first take the disk
// count from RaidDisks and store it, since an unset count is derived from the slots and would move
// with the members.
constexpr int kFailed = 1;  // mdadm's status for a refused change
constexpr int kUsage = 2;   // and for words it does not take

// "/dev/md2" into 2.
bool MdNumber(const std::string &path, unsigned &number)
{
    char rest = 0;
    // The digit test refuses what %u would take, such as a sign or a space, and `rest` catches
    // trailing text: "/dev/md2p1" converts two items, not one, and is refused.
    return path.rfind("/dev/md", 0) == 0 && path.size() > 7 && isdigit(path[7]) &&
           sscanf(path.c_str(), "/dev/md%u%c", &number, &rest) == 1;
}

// Members are kept by kernel name, "sda1" for "/dev/sda1", so a path must pass through here before
// it is compared with one.
std::string KernelName(const std::string &path)
{
    return path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
}

// The running array that holds the partition, if any.
bool RunningArrayOf(const std::string &name, unsigned *number = nullptr)
{
    for (unsigned n : mdsim::Numbers()) {
        mdsim::Array array;
        // Stopped arrays keep their members but no longer hold them. A faulty member still counts
        // as held until it is hot removed.
        if (mdsim::Load(n, array) != 0 || !array.running) {
            continue;
        }
        for (const mdsim::Member &member : array.members) {
            if (member.name == name) {
                if (number != nullptr) {
                    *number = n;
                }
                return true;
            }
        }
    }
    return false;
}

bool Running(unsigned number, mdsim::Array &array)
{
    return mdsim::Load(number, array) == 0 && array.running;
}

bool Faulty(const mdsim::Member &member)
{
    return member.state.find("faulty") != std::string::npos;
}

bool HasSlot(const mdsim::Member &member)
{
    return member.slot != "none" && !member.slot.empty();
}

int RaidDisks(const mdsim::Array &array)
{
    // A stored count wins. Counting slots would lose a disk once its member is removed: with slot
    // 1 gone, slot 0 alone gives 1, and MissingSlot would see no hole.
    if (array.raidDisks > 0) {
        return array.raidDisks;
    }
    return static_cast<int>(std::count_if(array.members.begin(), array.members.end(), HasSlot));
}

// The first slot no working member holds, or -1.
int MissingSlot(const mdsim::Array &array)
{
    for (int slot = 0; slot < RaidDisks(array); ++slot) {
        bool held =
            std::any_of(array.members.begin(), array.members.end(), [&](const mdsim::Member &m) {
                // A faulty member does not hold its slot, but a spare already rebuilding into one
                // does. With three disks and working members in slots 0 and 2, the answer is 1.
                return !Faulty(m) && m.slot == std::to_string(slot);
            });
        if (!held) {
            return slot;
        }
    }
    return -1;
}

bool Redundant(int level)
{
    // The levels that can run with a disk missing; 0 and linear, -1, cannot.
    return level == 1 || level == 4 || level == 5 || level == 6 || level == 10;
}

// Loop devices over one image each keep their own cache: after a write
// through one node, every other must read the image again.
void FlushDiskCaches()
{
    DIR *dev = opendir("/dev");
    if (dev == nullptr) {
        return;
    }
    while (const dirent *entry = readdir(dev)) {
        std::string path = std::string("/dev/") + entry->d_name;
        struct stat st;
        if (std::string(entry->d_name).rfind("sd", 0) != 0 || stat(path.c_str(), &st) != 0 ||
            !S_ISBLK(st.st_mode)) {
            continue;
        }
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // First writes out what this node still holds, then drops its cached buffers so that
            // the next read goes to the image.
            fsync(fd);
            ioctl(fd, BLKFLSBUF, 0);
            close(fd);
        }
    }
    closedir(dev);
}

std::string RandomUuid()
{
    unsigned char bytes[16] = {};
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = read(fd, bytes, sizeof bytes);
        (void)got;
        close(fd);
    }
    char text[40];
    snprintf(text, sizeof text,
             "%02x%02x%02x%02x:%02x%02x%02x%02x:%02x%02x%02x%02x:%02x%02x%02x%02x", bytes[0],
             bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
             bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

int RoleOf(const mdsim::Member &member)
{
    if (Faulty(member)) {
        return kMdRoleFaulty;
    }
    // A spare that is rebuilding has a slot number but is not "in_sync", so its superblock role
    // stays spare until then. std::stoi needs the slot to be a number here.
    return HasSlot(member) && member.state.find("in_sync") != std::string::npos
               ? std::stoi(member.slot)
               : kMdRoleSpare;
}

// What every member's superblock says of the array: its identity from the
// first member's (or the one given), its shape from the simulation.
bool Identity(const mdsim::Array &array, MdSuperblock &sb)
{
    for (const mdsim::Member &member : array.members) {
        std::string path = "/dev/" + member.name;
        if (ReadMdSuperblock(path, 0, DeviceBytes(path), sb)) {
            return true;
        }
    }
    return false;
}

// Writes every member's superblock as the array now stands.
void WriteSuperblocks(const mdsim::Array &array, MdSuperblock identity)
{
    identity.level = array.level;
    identity.raidDisks = RaidDisks(array);
    identity.componentKB = array.componentKB;
    // The identity may come from a disk with an older role table, so the table is built anew. Its
    // index is the member's place in `array.members`.
    identity.roles.clear();
    for (const mdsim::Member &member : array.members) {
        identity.roles.push_back(RoleOf(member));
    }
    for (size_t i = 0; i < array.members.size(); ++i) {
        std::string path = "/dev/" + array.members[i].name;
        MdSuperblock sb = identity;
        // Must be the same index as in `roles`: MdAssemble looks up `roles[devNumber]` to learn
        // what a device was.
        sb.devNumber = static_cast<unsigned>(i);
        WriteMdSuperblock(path, 0, DeviceBytes(path), sb);
    }
    FlushDiskCaches();
}

int Keep(const mdsim::Array &array)
{
    if (mdsim::Save(array) != 0) {
        perror("mdadm: cannot keep the array");
        return kFailed;
    }
    return 0;
}

// Holds what ParseCreate collects; the defaults stand for options not given. A `sizeKB` of 0
// leaves the size to the smallest device, and an empty level is refused by KernelLevel.
struct CreateWords {
    std::string metadata = "1.2";
    bool assumeClean = false;
    bool force = false;
    std::string level;
    int raidDevices = 0;
    int spares = 0;
    uint64_t sizeKB = 0;
    uint64_t dataOffsetSectors = 0;  // 0: the tool's own
    Words devices;                   // partitions and "missing", in slot order
};

// "--data-offset=<sectors>s", the only unit the library writes.
bool DataOffsetWord(const std::string &word, uint64_t &sectors)
{
    static const std::string kPrefix = "--data-offset=";
    // The two extra characters are at least one digit and the closing "s": "--data-offset=2048s"
    // yields 2048.
    if (word.rfind(kPrefix, 0) != 0 || word.size() < kPrefix.size() + 2 || word.back() != 's') {
        return false;
    }
    const std::string digits = word.substr(kPrefix.size(), word.size() - kPrefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    sectors = strtoull(digits.c_str(), nullptr, 10);
    // Zero is refused because it stands for "not given" in CreateWords.
    return sectors != 0;
}

bool ParseCreate(const Words &words, CreateWords &out)
{
    size_t i = 0;
    // Options end at the first word without a dash. "-e" and "-z" also consume the next word; as
    // the last word they match no branch and are reported as unknown. "-amd", "-R" and "-pn2" are
    // accepted without effect.
    for (; i < words.size() && words[i][0] == '-'; ++i) {
        const std::string &word = words[i];
        if (word == "-e" && i + 1 < words.size()) {
            out.metadata = words[++i];
        } else if (word == "-amd" || word == "-R" || word == "-pn2") {
        } else if (word == "--assume-clean") {
            out.assumeClean = true;
        } else if (word == "-f") {
            out.force = true;
        } else if (word.rfind("-l", 0) == 0) {
            out.level = word.substr(2);
        } else if (word.rfind("-n", 0) == 0 && word.size() > 2) {
            out.raidDevices = atoi(word.c_str() + 2);
        } else if (word.rfind("-x", 0) == 0 && word.size() > 2) {
            out.spares = atoi(word.c_str() + 2);
        } else if (word == "-z" && i + 1 < words.size()) {
            out.sizeKB = strtoull(words[++i].c_str(), nullptr, 10);
        } else if (DataOffsetWord(word, out.dataOffsetSectors)) {
        } else {
            fprintf(stderr, "mdadm: unknown option %s\n", word.c_str());
            return false;
        }
    }
    out.devices.assign(words.begin() + static_cast<long>(i), words.end());
    return true;
}

bool KernelLevel(const std::string &text, int &level)
{
    static const struct {
        const char *text;
        int level;
    } kLevels[] = {{"0", 0}, {"1", 1}, {"4", 4}, {"5", 5}, {"6", 6}, {"10", 10}, {"linear", -1}};
    // An unknown or empty level leaves `level` untouched. Linear is -1, which MdGrowAdd tests for.
    for (const auto &known : kLevels) {
        if (text == known.text) {
            level = known.level;
            return true;
        }
    }
    return false;
}

}  // namespace

uint64_t DeviceBytes(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t bytes = 0;
    if (fd >= 0) {
        if (PlatDeviceSizeGet(fd, &bytes) != 0) {
            bytes = 0;
        }
        close(fd);
    }
    return bytes;
}

int MdCreate(const Words &args)
{
    unsigned number = 0;
    CreateWords words;
    int level = 0;
    // The parts depend on their order: the level and the counts are judged only after ParseCreate
    // has filled `words`. Devices must number exactly the raid disks plus spares, with each
    // "missing" counted.
    if (!MdNumber(args[0], number) || !ParseCreate(Words(args.begin() + 1, args.end()), words) ||
        !KernelLevel(words.level, level) || (words.metadata != "1.2" && words.metadata != "0.90") ||
        words.raidDevices < 1 ||
        static_cast<int>(words.devices.size()) != words.raidDevices + words.spares) {
        fprintf(stderr, "mdadm: bad create command\n");
        return kUsage;
    }
    if (words.dataOffsetSectors != 0 && words.metadata == "0.90") {
        fprintf(stderr, "mdadm: data-offset not supported for 0.90\n");
        return kUsage;
    }
    if (words.raidDevices == 1 && !words.force) {
        fprintf(stderr, "mdadm: '1' is an unusual number of drives for an array, use --force\n");
        return kUsage;
    }
    mdsim::Array running;
    // Only a running array blocks the number; a stopped one is replaced by the new one at Keep.
    if (Running(number, running)) {
        fprintf(stderr, "mdadm: %s is already in use.\n", args[0].c_str());
        return kFailed;
    }
    mdsim::Array array;
    array.number = number;
    array.level = level;
    array.raidDisks = words.raidDevices;
    array.majorVersion = words.metadata == "1.2" ? 1 : 0;
    array.minorVersion = words.metadata == "1.2" ? 2 : 90;
    uint64_t smallest = 0;
    bool missing = false;
    for (size_t position = 0; position < words.devices.size(); ++position) {
        const std::string &device = words.devices[position];
        if (device == "missing") {
            // A "missing" among the spares is simply dropped; only one in a raid slot leaves the
            // array degraded.
            missing = missing || static_cast<int>(position) < words.raidDevices;
            continue;
        }
        uint64_t bytes = DeviceBytes(device);
        if (bytes == 0 || RunningArrayOf(KernelName(device))) {
            fprintf(stderr, "mdadm: cannot open %s: Device or resource busy\n", device.c_str());
            return kFailed;
        }
        smallest = smallest == 0 || bytes < smallest ? bytes : smallest;
        bool slot = static_cast<int>(position) < words.raidDevices;
        // With -n3, positions 0 to 2 become slots "0" to "2" and later devices are spares without
        // a slot.
        array.members.push_back({KernelName(device), slot ? "in_sync" : "spare",
                                 slot ? std::to_string(position) : "none"});
    }
    if (array.members.empty() || (missing && !Redundant(level))) {
        fprintf(stderr, "mdadm: no array of %s can be made so\n", args[0].c_str());
        return kFailed;
    }
    const uint64_t dataOffset =
        words.dataOffsetSectors != 0 ? words.dataOffsetSectors : kMdDataOffsetSectors;
    uint64_t defaultKB = MdDefaultComponentKB(words.metadata, smallest, dataOffset);
    if (words.sizeKB > defaultKB) {
        fprintf(stderr, "mdadm: the devices are too small for -z %llu\n",
                static_cast<unsigned long long>(words.sizeKB));
        return kFailed;
    }
    array.componentKB = words.sizeKB != 0 ? words.sizeKB : defaultKB;
    // A spare takes the first missing slot and rebuilds it; a whole array
    // not taken as clean resyncs.
    int hole = MissingSlot(array);
    for (mdsim::Member &member : array.members) {
        // Only the first spare gets a slot, and its state stays "spare" to mark that it has yet to
        // be rebuilt.
        if (hole >= 0 && member.slot == "none") {
            member.slot = std::to_string(hole);
            break;
        }
    }
    // True when a spare took the hole. With -n2 -x1 and sda1, missing, sdb1, the hole is 1 and
    // sdb1 fills it, so MissingSlot now gives -1; without the spare it gives 1 again and nothing
    // resyncs.
    bool rebuilding = hole >= 0 && MissingSlot(array) != hole;
    if (Redundant(level) && (rebuilding || (!missing && !words.assumeClean))) {
        array.syncRunning = true;
        // Component size is in KB and progress in 512-byte sectors: 1024 KB make 2048.
        array.sync = {0, array.componentKB * 2};
    }
    if (Exists(CreatedArrayStatePath())) {
        std::string state = ReadFile(CreatedArrayStatePath());
        array.arrayState = state.substr(0, state.find('\n'));
    }
    MdSuperblock identity;
    identity.metadata = words.metadata;
    identity.uuid = RandomUuid();
    identity.name = MdArrayName(number);
    identity.preferredMinor = number;
    identity.layout = level == 10 ? 0x102 : (level == 4 || level == 5 || level == 6 ? 2 : 0);
    identity.dataOffsetSectors = dataOffset;
    WriteSuperblocks(array, identity);
    return Keep(array);
}

int MdAssemble(const Words &args)
{
    unsigned number = 0;
    if (!MdNumber(args[0], number)) {
        return kUsage;
    }
    std::string uuid;
    size_t i = 1;
    for (; i < args.size() && args[i][0] == '-'; ++i) {
        if (args[i] == "-u" && i + 1 < args.size()) {
            uuid = args[++i];
        } else if (args[i] != "-f" && args[i] != "--run") {
            return kUsage;
        }
    }
    mdsim::Array array;
    if (Running(number, array)) {
        fprintf(stderr, "mdadm: %s is already active.\n", args[0].c_str());
        return kFailed;
    }
    // Running may have filled `array` from a stopped array of this number; none of that may carry
    // over.
    array = mdsim::Array{};
    array.number = number;
    MdSuperblock first;
    for (; i < args.size(); ++i) {
        MdSuperblock sb;
        // A device that does not fit is reported and skipped; whether enough remain is decided
        // below. It must have a readable superblock, match the -u value and the first accepted
        // device, and be in no running array.
        if (!ReadMdSuperblock(args[i], 0, DeviceBytes(args[i]), sb) ||
            (!uuid.empty() && sb.uuid != uuid) || (!first.uuid.empty() && sb.uuid != first.uuid) ||
            RunningArrayOf(KernelName(args[i]))) {
            fprintf(stderr, "mdadm: %s is not a member of %s\n", args[i].c_str(), args[0].c_str());
            continue;
        }
        if (first.uuid.empty()) {
            first = sb;
        }
        // A device number beyond the role table counts as a spare; otherwise the table gives its
        // role.
        int role = sb.devNumber < sb.roles.size() ? sb.roles[sb.devNumber] : kMdRoleSpare;
        if (role == kMdRoleFaulty) {
            continue;
        }
        array.members.push_back({KernelName(args[i]), role >= 0 ? "in_sync" : "spare",
                                 role >= 0 ? std::to_string(role) : "none"});
    }
    int active =
        static_cast<int>(std::count_if(array.members.begin(), array.members.end(), HasSlot));
    // How many slots must be filled: one for raid1, all but one for raid4 and raid5, all but two
    // for raid6, half rounded up for raid10, and the full count otherwise. A raid5 of 4 needs 3, a
    // raid10 of 5 needs 3.
    int needed = first.raidDisks;
    if (first.level == 1) {
        needed = 1;
    } else if (first.level == 4 || first.level == 5) {
        needed = first.raidDisks - 1;
    } else if (first.level == 6) {
        needed = first.raidDisks - 2;
    } else if (first.level == 10) {
        needed = (first.raidDisks + 1) / 2;
    }
    if (first.uuid.empty() || active < needed) {
        fprintf(stderr, "mdadm: %s assembled from %d drives - not enough to start the array.\n",
                args[0].c_str(), active);
        return kFailed;
    }
    array.level = first.level;
    array.raidDisks = first.raidDisks;
    array.componentKB = first.componentKB;
    array.majorVersion = first.metadata == "1.2" ? 1 : 0;
    array.minorVersion = first.metadata == "1.2" ? 2 : 90;
    return Keep(array);
}

int MdHotAdd(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    if (!MdNumber(args[0], number) || !Running(number, array)) {
        fprintf(stderr, "mdadm: %s is not an active array\n", args[0].c_str());
        return kFailed;
    }
    if (!Redundant(array.level) || DeviceBytes(args[1]) == 0 ||
        RunningArrayOf(KernelName(args[1]))) {
        fprintf(stderr, "mdadm: cannot add %s to %s\n", args[1].c_str(), args[0].c_str());
        return kFailed;
    }
    MdSuperblock identity;
    // Read before the newcomer joins the list, so an old superblock on it cannot give the array
    // its identity.
    if (!Identity(array, identity)) {
        return kFailed;
    }
    array.raidDisks = RaidDisks(array);
    int hole = MissingSlot(array);
    // The slot names the hole to fill, while "spare" says the data is not there yet; without a
    // hole the device waits and no sync starts.
    array.members.push_back(
        {KernelName(args[1]), "spare", hole >= 0 ? std::to_string(hole) : "none"});
    if (hole >= 0) {
        array.syncRunning = true;
        array.sync = {0, array.componentKB * 2};
    }
    WriteSuperblocks(array, identity);
    printf("mdadm: added %s\n", args[1].c_str());
    return Keep(array);
}

int MdGrowAdd(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    if (!MdNumber(args[0], number) || !Running(number, array) || array.level != -1 ||
        DeviceBytes(args[1]) == 0 || RunningArrayOf(KernelName(args[1]))) {
        fprintf(stderr, "mdadm: cannot grow %s by %s\n", args[0].c_str(), args[1].c_str());
        return kFailed;
    }
    MdSuperblock identity;
    if (!Identity(array, identity)) {
        return kFailed;
    }
    // Slots count from 0, so the present disk count is the next free one: two disks give slot 2
    // and a count of 3. Linear has nothing to rebuild, so the member is in sync at once.
    int slot = RaidDisks(array);
    array.raidDisks = slot + 1;
    array.members.push_back({KernelName(args[1]), "in_sync", std::to_string(slot)});
    WriteSuperblocks(array, identity);
    return Keep(array);
}

int MdGrowDevices(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    int count = atoi(args[1].c_str());
    // The optional third word is checked for its prefix only; the file is not used.
    if (!MdNumber(args[0], number) || count < 1 || args.size() > 3 ||
        (args.size() == 3 && args[2].rfind("--backup-file=", 0) != 0)) {
        return kUsage;
    }
    if (!Running(number, array) || !Redundant(array.level) || count < RaidDisks(array)) {
        fprintf(stderr, "mdadm: cannot reshape %s to %d devices\n", args[0].c_str(), count);
        return kFailed;
    }
    MdSuperblock identity;
    if (!Identity(array, identity)) {
        return kFailed;
    }
    int slot = RaidDisks(array);
    // A reshape spreads the data over the spares at once; a raid1 rebuilds
    // its new mirrors one after the other.
    for (mdsim::Member &member : array.members) {
        // New slots go on from the old count: a raid5 of 3 grown to 4 puts its spare in slot 3.
        if (slot < count && member.slot == "none" && !Faulty(member)) {
            member.slot = std::to_string(slot++);
            member.state = array.level == 1 ? "spare" : "in_sync";
        }
    }
    // Slots given so far are only in the local copy, so returning here drops them. A raid1 may
    // grow without enough spares and is left with missing mirrors.
    if (slot < count && array.level != 1) {
        fprintf(stderr, "mdadm: Need %d spares to reshape %s\n", count - slot, args[0].c_str());
        return kFailed;
    }
    array.raidDisks = count;
    array.syncRunning = true;
    array.sync = {0, array.componentKB * 2};
    WriteSuperblocks(array, identity);
    return Keep(array);
}

int MdFail(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    if (!MdNumber(args[0], number) || !Running(number, array)) {
        return kFailed;
    }
    for (mdsim::Member &member : array.members) {
        if (member.name == KernelName(args[1])) {
            array.raidDisks = RaidDisks(array);
            // The slot stays on record, but MissingSlot no longer counts it as held, so a later
            // hot add fills it.
            member.state = "faulty";
            printf("mdadm: set %s faulty in %s\n", args[1].c_str(), args[0].c_str());
            return Keep(array);
        }
    }
    fprintf(stderr, "mdadm: set device faulty failed for %s:  No such device\n", args[1].c_str());
    return kFailed;
}

int MdHotRemove(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    if (!MdNumber(args[0], number) || !Running(number, array)) {
        return kFailed;
    }
    for (auto member = array.members.begin(); member != array.members.end(); ++member) {
        if (member->name != KernelName(args[1])) {
            continue;
        }
        // The kernel lets go of spares and faulty members only.
        if (!Faulty(*member) && HasSlot(*member)) {
            fprintf(stderr, "mdadm: hot remove failed for %s: Device or resource busy\n",
                    args[1].c_str());
            return kFailed;
        }
        // Must come before the erase, or a count taken from the slots would shrink with the
        // member.
        array.raidDisks = RaidDisks(array);
        array.members.erase(member);
        printf("mdadm: hot removed %s from %s\n", args[1].c_str(), args[0].c_str());
        return Keep(array);
    }
    fprintf(stderr, "mdadm: hot remove failed for %s: No such device or address\n",
            args[1].c_str());
    return kFailed;
}

int MdStop(const Words &args)
{
    unsigned number = 0;
    mdsim::Array array;
    if (!MdNumber(args[0], number) || !Running(number, array)) {
        fprintf(stderr, "mdadm: error opening %s: No such file or directory\n", args[0].c_str());
        return kFailed;
    }
    array.raidDisks = RaidDisks(array);
    // The array is kept, not deleted: its members stay listed, but RunningArrayOf passes over
    // stopped arrays, so the devices can be used again.
    array.running = false;
    printf("mdadm: stopped %s\n", args[0].c_str());
    return Keep(array);
}

int MdZeroSuperblock(const Words &args)
{
    if (RunningArrayOf(KernelName(args[0]))) {
        fprintf(stderr, "mdadm: Couldn't open %s for write - not zeroing\n", args[0].c_str());
        return kUsage;
    }
    uint64_t bytes = DeviceBytes(args[0]);
    if (bytes == 0 || !ZeroMdSuperblock(args[0], 0, bytes)) {
        fprintf(stderr, "mdadm: Unrecognised md component device - %s\n", args[0].c_str());
        return kUsage;
    }
    // As after WriteSuperblocks, other nodes over the same image could otherwise still show the
    // erased superblock.
    FlushDiskCaches();
    return 0;
}

}  // namespace kest::test::standin
