// The disks, partitions, md arrays and volume groups of storage_fixture.h.

#include "support/storage/storage_fixture.h"

#include <cstdio>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/storage/disk_fixture.h"
#include "support/formats/md_superblock.h"
#include "support/devices/proc_bind.h"
#include "support/stand-ins/standin_get_key_value.h"
#include "support/stand-ins/standin_storage.h"
#include "support/devices/sys_block.h"

namespace kest::test {

namespace {

constexpr uint64_t kSector = 512;

// The appliance's partition layout (start and length in sectors; 0: to the
// disk's end). Partition 5 is the logical one inside the extended 3.
struct LayoutWindow {
    int number;
    uint64_t start;
    uint64_t sectors;
};
// Partition 1 ends at sector 4980736, where 2 starts. Partition 5 starts 16096 sectors into 3, and
// both run to the end of the disk.
constexpr LayoutWindow kLayout[] = {
    {1, 256, 4980480}, {2, 4980736, 4194304}, {3, 9437184, 0}, {5, 9453280, 0}};

// "sda5" into "sda" and 5.
void SplitPartition(const std::string &partition, std::string &disk, int &number)
{
    // Everything from the first digit on is the number, so a name with no digit, or with nothing
    // before it, is refused.
    size_t digits = partition.find_first_of("0123456789");
    if (digits == 0 || digits == std::string::npos) {
        throw std::runtime_error("not a partition name: " + partition);
    }
    disk = partition.substr(0, digits);
    number = std::stoi(partition.substr(digits));
}

// A faulty state wins over the slot, so a failed member that still names slot 0 is written as
// faulty. Other slots must be numbers, or stoi throws.
int RoleOf(const StorageMember &member)
{
    if (member.state.find("faulty") != std::string::npos) {
        return kMdRoleFaulty;
    }
    if (member.slot == "none" || member.slot.empty()) {
        return kMdRoleSpare;
    }
    return std::stoi(member.slot);
}

}  // namespace

// Slots follow the order of the list: sda5 and sdwa5 become slots 0 and 1.
StorageArray InSyncArray(unsigned number, int level, const std::vector<std::string> &partitions)
{
    StorageArray array;
    array.number = number;
    array.level = level;
    for (size_t slot = 0; slot < partitions.size(); ++slot) {
        array.members.push_back({partitions[slot], "in_sync", std::to_string(slot), false});
    }
    return array;
}

// In the port masks bit N stands for disk letter 'a' + N: 0xff is sda to sdh, and 0xf0000, bits 16
// to 19, is sdq to sdt.
StorageFixture::StorageFixture(bool supportRaid)
{
    InstallStorageStandIns();
    InstallGetKeyValueStandIn();
    // Eight internal bays and four USB ports (sdq to sdt).
    WriteSettings("/etc.defaults/kestinfo.conf", {{"supportraid", supportRaid ? "yes" : "no"},
                                                  {"internalportcfg", "0xff"},
                                                  {"usbportcfg", "0xf0000"}});
}

StorageFixture::~StorageFixture() = default;

void StorageFixture::AddDisk(const std::string &name, uint64_t bytes)
{
    // A disk that exists keeps its first size, whatever is asked now. AddPartition relies on this
    // when it calls AddDisk for each partition.
    if (images_.count(name) != 0) {
        return;
    }
    std::string image = "/.sandbox/disks/" + name + ".img";
    MakeDiskImage(image, bytes);
    // Kept in loops_ so that FlushCaches can reach its descriptor later.
    loops_.push_back(std::make_unique<sandbox::LoopDevice>(image, "/dev/" + name));
    images_[name] = image;
    SysBlockDisk disk;
    disk.name = name;
    // The image is already recorded, so the first disk gets host 0; numbers follow the order of
    // creation, not the disk letters.
    disk.host = static_cast<unsigned>(images_.size() - 1);
    disk.model = "TESTDISK";
    disk.sectors = bytes / kSector;
    AddSysBlockDisk(disk);
    ListPartitions();
}

// A start of 0 asks for the window in kLayout, and a length of 0 that is still 0 after that runs
// to the end of the disk. The disk is made when it is missing. A partition that exists is left
// alone, even when another window is asked for.
void StorageFixture::AddPartition(const std::string &partition, uint64_t startSector,
                                  uint64_t sectors)
{
    if (windows_.count(partition) != 0) {
        return;
    }
    std::string disk;
    int number = 0;
    SplitPartition(partition, disk, number);
    AddDisk(disk);
    uint64_t diskSectors = 0;
    {
        struct stat st;
        // The size is taken from the image because the disk may have been made earlier with a size
        // of its own.
        if (stat(images_[disk].c_str(), &st) != 0) {
            throw std::runtime_error("no image of " + disk);
        }
        diskSectors = static_cast<uint64_t>(st.st_size) / kSector;
    }
    if (startSector == 0) {
        for (const LayoutWindow &window : kLayout) {
            if (window.number == number) {
                startSector = window.start;
                sectors = sectors != 0 ? sectors : window.sectors;
            }
        }
        if (startSector == 0) {
            throw std::runtime_error("no window of " + partition + " in the layout");
        }
    }
    // The comparison keeps the unsigned subtraction from wrapping. When the start lies at or past
    // the disk's end, the length stays 0 and the next check throws.
    if (sectors == 0 && diskSectors > startSector) {
        sectors = diskSectors - startSector;
    }
    if (sectors == 0 || startSector + sectors > diskSectors) {
        throw std::runtime_error(partition + " does not fit its disk");
    }
    // Windows are kept in bytes: partition 5 of the layout starts at 9453280 * 512 = 4840079360.
    Window window{images_[disk], startSector * kSector, sectors * kSector};
    // The partition is a loop device of its own over a part of the disk's image, not a partition
    // of the disk's loop device.
    loops_.push_back(std::make_unique<sandbox::LoopDevice>(window.image, "/dev/" + partition,
                                                           window.offset, window.bytes));
    windows_[partition] = window;
    ListPartitions();
}

// Looks up with find, so an unknown name throws instead of adding an empty window.
StorageFixture::Window StorageFixture::WindowOf(const std::string &partition) const
{
    auto found = windows_.find(partition);
    if (found == windows_.end()) {
        throw std::runtime_error("no partition " + partition);
    }
    return found->second;
}

// Only the second group varies: md2 gives 6b657374:10203002:1c2d3e4f:5a6b7c8d. The space map takes
// its uuids from here as well, so both sides change together.
std::string StorageFixture::DefaultUuid(unsigned number)
{
    char text[40];
    snprintf(text, sizeof text, "6b657374:%08x:1c2d3e4f:5a6b7c8d", 0x10203000u + number);
    return text;
}

// All partitions are made before the first superblock is written, because each superblock holds
// the component size, which depends on the smallest member, and the roles of all members. The
// simulation's record is saved last, when the disks already carry the array.
mdsim::Array StorageFixture::AddArray(const StorageArray &wanted)
{
    std::string uuid = wanted.uuid.empty() ? DefaultUuid(wanted.number) : wanted.uuid;
    uint64_t smallest = 0;
    std::vector<int> roles;
    for (const StorageMember &member : wanted.members) {
        AddPartition(member.partition);
        uint64_t bytes = windows_[member.partition].bytes;
        // A smallest of 0 means no member has been seen yet.
        smallest = smallest == 0 || bytes < smallest ? bytes : smallest;
        roles.push_back(RoleOf(member));
    }
    uint64_t componentKB = wanted.componentKB;
    // An array without members has no size to derive from, so its component size stays 0.
    if (componentKB == 0 && smallest != 0) {
        componentKB = MdDefaultComponentKB(wanted.metadata, smallest, wanted.dataOffsetSectors);
    }
    mdsim::Array array;
    array.number = wanted.number;
    array.running = wanted.running;
    array.partitionable = wanted.partitionable;
    array.level = wanted.level;
    array.raidDisks = wanted.raidDisks;
    array.componentKB = componentKB;
    array.arrayState = wanted.arrayState;
    array.syncRunning = wanted.syncRunning;
    array.sync = {wanted.syncDone, wanted.syncTotal};
    // "1.2" gives major version 1 and minor version 2.
    size_t dot = wanted.metadata.find('.');
    array.majorVersion = std::stoi(wanted.metadata.substr(0, dot));
    array.minorVersion = std::stoi(wanted.metadata.substr(dot + 1));
    int raidDisks = wanted.raidDisks;
    for (const StorageMember &member : wanted.members) {
        array.members.push_back({member.partition, member.state, member.slot});
        // Without a wanted count, the members whose slot is not "none" are counted: two in slots 0
        // and 1 and a spare with "none" give 2. This count goes into the superblocks, while the
        // record above keeps the wanted one.
        raidDisks += wanted.raidDisks == 0 && member.slot != "none" ? 1 : 0;
    }
    for (size_t i = 0; i < wanted.members.size(); ++i) {
        const StorageMember &member = wanted.members[i];
        MdSuperblock sb;
        sb.metadata = wanted.metadata;
        sb.uuid = uuid;
        sb.name = MdArrayName(wanted.number);
        sb.preferredMinor = wanted.number;
        sb.level = wanted.level;
        sb.raidDisks = raidDisks;
        sb.componentKB = componentKB;
        // The member's index is also its place in roles, so both must keep the order of
        // wanted.members.
        sb.devNumber = static_cast<unsigned>(i);
        sb.roles = roles;
        sb.replacement = member.replacement;
        sb.dataOffsetSectors = wanted.dataOffsetSectors;
        Window window = windows_[member.partition];
        WriteMdSuperblock(window.image, window.offset, window.bytes, sb);
    }
    // The superblocks went into the image files behind the loop devices, so stale blocks are
    // dropped before the array is recorded.
    FlushCaches();
    if (mdsim::Save(array) != 0) {
        throw std::runtime_error("save md" + std::to_string(wanted.number));
    }
    return array;
}

// Loads, appends and saves, so groups that are already there remain. SpaceList::Set saves a state
// of its own instead, so a group meant to stand beside its pools is added after it.
void StorageFixture::AddGroup(const lvmsim::Group &group)
{
    lvmsim::State state = lvmsim::Load();
    state.groups.push_back(group);
    lvmsim::Save(state);
}

void StorageFixture::AddOrphanPv(const std::string &device)
{
    lvmsim::State state = lvmsim::Load();
    state.orphanPvs.push_back(device);
    lvmsim::Save(state);
}

// /proc/partitions: every disk and partition in name order (a disk's
// partitions follow it), sizes in KB.
void StorageFixture::ListPartitions()
{
    std::map<std::string, uint64_t> devices;
    for (const auto &disk : images_) {
        struct stat st;
        // An image that cannot be examined is listed with size 0.
        devices[disk.first] =
            stat(disk.second.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    for (const auto &partition : windows_) {
        devices[partition.first] = partition.second.bytes;
    }
    std::string table = "major minor  #blocks  name\n\n";
    for (const auto &device : devices) {
        struct stat st;
        // The device numbers come from the node itself, so a name without a node under /dev is
        // left out.
        if (stat(("/dev/" + device.first).c_str(), &st) != 0) {
            continue;
        }
        char line[128];
        snprintf(line, sizeof line, "%4u %7u %10llu %s\n", major(st.st_rdev), minor(st.st_rdev),
                 static_cast<unsigned long long>(device.second / 1024), device.first.c_str());
        table += line;
    }
    // The table is rebuilt whole after each new disk or partition and bound again.
    BindProcFile("partitions", table);
}

// The loop devices cache what they read: after a write into an image they
// must read it again.
void StorageFixture::FlushCaches()
{
    // Disks and partitions are flushed alike, since a partition's loop device reads the same image
    // as its disk's.
    for (const auto &loop : loops_) {
        ioctl(loop->Fd(), BLKFLSBUF, 0);
    }
}

}  // namespace kest::test
