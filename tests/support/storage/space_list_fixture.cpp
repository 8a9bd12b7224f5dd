// The space lines of space_list_fixture.h, from the space map and the
// simulation.

#include "support/storage/space_list_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "kest_space_list.h"
#include "kest_vspace.h"
#include "support/stand-ins/lvm_sim.h"
#include "support/devices/scsi_host.h"
#include "support/devices/sys_tree.h"

namespace kest::test {

namespace {

constexpr const char *kModelDefaults = "/etc.defaults/kestinfo.conf";
// The expansion unit's disks are sdwa, sdwb, ...: a letter of an eSATA port.
constexpr char kUnitLetter = 'w';
// The SCSI host of the expansion unit's chip.
constexpr unsigned kUnitHost = 20;
// Used for the simulated logical volumes and for a pool's total_size in the map, so the two agree.
constexpr uint64_t kVolumeBytes = 1ull << 30;

// compare clamps the length, so a text shorter than the prefix is simply unequal.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// N of "/dev/mdN", or 0.
unsigned ArrayNumber(const std::string &device)
{
    // A bare "/dev/md" and "/dev/md2p1" both give 0. So does "/dev/md0", which Set therefore does
    // not treat as an array.
    if (!StartsWith(device, "/dev/md") || device.size() == 7 ||
        device.find_first_not_of("0123456789", 7) != std::string::npos) {
        return 0;
    }
    return static_cast<unsigned>(std::stoul(device.substr(7)));
}

// "vg1" and "volume_1" of "/dev/vg1/volume_1"; false for other devices.
bool SplitPoolVolume(const std::string &device, std::string &group, std::string &volume)
{
    // The search starts behind "/dev/", so it finds the slash between group and volume. "/dev/vg1"
    // has none there and gives false.
    size_t slash = device.find('/', 5);
    if (!StartsWith(device, "/dev/vg") || slash == std::string::npos) {
        return false;
    }
    group = device.substr(5, slash - 5);
    volume = device.substr(slash + 1);
    return true;
}

// md2 gives 'a' and md9 gives 'h', the eight internal bays StorageFixture sets up. A pool pushed
// past md9 by the other spaces throws here too.
char DiskLetter(unsigned array)
{
    if (array < 2 || array > 9) {
        throw std::runtime_error("no disks for md" + std::to_string(array) + ": md2 to md9 only");
    }
    return static_cast<char>('a' + array - 2);
}

std::string InternalPartition(unsigned array)
{
    return std::string("sd") + DiskLetter(array) + "5";
}

// The whole disk, without a partition number: md3 gives sdwb, and Members appends the 5.
std::string UnitDisk(unsigned array)
{
    return std::string("sd") + kUnitLetter + DiskLetter(array);
}

// The tests exclude rather than select, so a container value that is neither internal nor
// expansion unit gets both members. The internal one comes first and thus takes slot 0 in
// InSyncArray.
std::vector<std::string> Members(unsigned array, int container)
{
    std::vector<std::string> members;
    if (container != SPACE_CONTAINER_EBOX) {
        members.push_back(InternalPartition(array));
    }
    if (container != SPACE_CONTAINER_INTERNAL) {
        members.push_back(UnitDisk(array) + "5");
    }
    return members;
}

// The uuid must be the one AddArray writes into the superblocks when none is named, or map and
// array would not match.
std::string RaidElement(unsigned array, int level)
{
    return "<raid path=\"/dev/md" + std::to_string(array) + "\" uuid=\"" +
           StorageFixture::DefaultUuid(array) + "\" level=\"raid" + std::to_string(level) +
           "\" version=\"1.2\"></raid>";
}

std::string VolumeElement(const VolumeSpace &space)
{
    return "<volume path=\"" + space.path + "\" dev_path=\"" + space.device + "\"></volume>";
}

// The port mask of a key with these bits added; the value kept when it has them.
void AddPortBits(std::vector<std::pair<std::string, std::string>> &settings, const std::string &key,
                 uint64_t bits)
{
    for (auto &[name, value] : settings) {
        if (name == key) {
            uint64_t mask = strtoull(value.c_str(), nullptr, 16);
            // With no bits to add this is never true, so an existing value stays as written.
            // Adding 0x400000 to "0xff" gives "0x4000ff".
            if ((mask & bits) != bits) {
                char text[24];
                snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(mask | bits));
                value = text;
            }
            return;
        }
    }
    // A missing key is appended even when there are no bits to add, then as "0x0".
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(bits));
    settings.emplace_back(key, text);
}

// The model's defaults as key and value, in their order.
std::vector<std::pair<std::string, std::string>> ModelDefaults()
{
    std::vector<std::pair<std::string, std::string>> settings;
    // The value comes from SettingValue and not from the rest of the line, so a key that stands
    // twice gets the same value in both entries. Lines without an equals sign give no entry.
    for (const std::string &line : FileLines(kModelDefaults)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = line.substr(0, equals);
            settings.emplace_back(key, SettingValue(kModelDefaults, key));
        }
    }
    return settings;
}

// Build files are numbered from 1 in each Set, so after a list with two builds, a list with one
// would leave the second file behind. The names are collected first and unlinked after closedir,
// so the folder does not change while it is read. A missing folder means there is nothing to
// remove.
void RemoveBuildFiles()
{
    DIR *dir = opendir(SPACE_TMP_FOLDER);
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> builds;
    while (dirent *entry = readdir(dir)) {
        if (StartsWith(entry->d_name, "space_building_")) {
            builds.push_back(std::string(SPACE_TMP_FOLDER) + "/" + entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string &build : builds) {
        unlink(build.c_str());
    }
}

}  // namespace

// Works in passes over the same list: each space gets its array number, container and level; from
// these come the port masks, the md arrays and the LVM state; the map, build files and layer lines
// are written last. The later passes depend on groupArrays and levels from the first, so that the
// map names the arrays that were really made.
void SpaceList::Set(const std::vector<VolumeSpace> &spaces)
{
    // Arrays first: a pool's group takes a number they leave free.
    std::set<unsigned> taken;
    for (const VolumeSpace &space : spaces) {
        if (unsigned array = ArrayNumber(space.device)) {
            taken.insert(array);
        }
    }
    std::map<std::string, unsigned> groupArrays;  // group name to its array
    std::map<unsigned, int> containers;           // array to where its disks are
    std::map<unsigned, int> levels;               // array to its level
    for (const VolumeSpace &space : spaces) {
        std::string group;
        std::string volume;
        unsigned array = ArrayNumber(space.device);
        if (array == 0 && SplitPoolVolume(space.device, group, volume)) {
            if (groupArrays.count(group) == 0) {
                unsigned free = 2;
                // The search starts at 2, the lowest number DiskLetter accepts. With md2 and md4
                // named by other spaces, the first group gets md3 and the next one md5.
                while (taken.count(free) != 0) {
                    ++free;
                }
                taken.insert(free);
                groupArrays[group] = free;
            }
            array = groupArrays[group];
        }
        // The first space on an array settles its container and level; for a pool that is its
        // first volume, and the values of its later volumes are not used. A partition such as
        // /dev/sdy1 still has array 0 and gets no disks.
        if (array != 0 && containers.count(array) == 0) {
            containers[array] = space.container;
            levels[array] = space.level;
        }
    }

    // The masks are built anew for this list and kept as fields, so that a later WriteDefaults can
    // add the same bits.
    internalBits_ = 0;
    unitBits_ = 0;
    std::string unitDisks;
    for (const auto &[array, container] : containers) {
        for (const std::string &member : Members(array, container)) {
            // The third character is the letter after "sd". Internal disks end at 'h', so 'w' can
            // only be a unit disk.
            if (member[2] == kUnitLetter) {
                unitDisks += (unitDisks.empty() ? "/dev/" : ",/dev/") + UnitDisk(array);
                // All unit disks share one port letter, so the mask is bit 22 (0x400000) however
                // many there are.
                unitBits_ = uint64_t{1} << (kUnitLetter - 'a');
            } else {
                internalBits_ |= uint64_t{1} << (member[2] - 'a');
            }
        }
    }
    AddPorts();
    if (!unitDisks.empty()) {
        ChipInfo chip;
        // The chip lists whole disks, such as "/dev/sdwa,/dev/sdwb", not the partitions the arrays
        // use.
        chip.disks = unitDisks;
        std::string info;
        for (const auto &[key, value] : ChipInfoLines(chip)) {
            info += key + "=" + value + "\n";
        }
        SysAttributeWrite(ScsiHostDir(kUnitHost) + "kest_pm_info", info);
    }
    for (const auto &[array, container] : containers) {
        // AddArray also makes the disks and partitions named here.
        storage_.AddArray(InSyncArray(array, levels[array], Members(array, container)));
    }

    // The groups, each volume a gibibyte.
    lvmsim::State state;
    for (const auto &[name, array] : groupArrays) {
        lvmsim::Group group{
            name, name + "-uuid", 0, 0, 4194304, true, {"/dev/md" + std::to_string(array)}, {}};
        for (const VolumeSpace &space : spaces) {
            std::string owner;
            std::string volume;
            if (SplitPoolVolume(space.device, owner, volume) && owner == name) {
                group.lvs.push_back({volume, volume + "-uuid", kVolumeBytes});
                // The group is exactly as large as its volumes, in line with free_size 0 in the
                // map: two volumes give 2147483648 bytes.
                group.bytes += kVolumeBytes;
            }
        }
        state.groups.push_back(group);
    }
    lvmsim::Save(state);

    // The map, a pool where its first volume stands; the builds and layers.
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    std::string layers;
    std::set<std::string> pools;
    RemoveBuildFiles();
    int builds = 0;
    for (const VolumeSpace &space : spaces) {
        std::string group;
        std::string volume;
        unsigned array = ArrayNumber(space.device);
        std::string uuid = array != 0 ? StorageFixture::DefaultUuid(array) : space.device + "-uuid";
        if (array != 0) {
            map += "<space path=\"" + space.device + "\" reference=\"" + space.path +
                   "\" ><device>" + RaidElement(array, space.level) + "</device><reference>" +
                   VolumeElement(space) + "</reference></space>\n";
        } else if (SplitPoolVolume(space.device, group, volume)) {
            // The same uuid the logical volume has in the LVM state, so a layer line points at the
            // volume and not at its group.
            uuid = volume + "-uuid";
            // True only for the group's first volume. The one element written then lists all the
            // group's volumes, including those further down the list; later ones add only their
            // build file and layer line.
            if (pools.insert(group).second) {
                std::string lvs;
                uint64_t bytes = 0;
                for (const VolumeSpace &other : spaces) {
                    std::string owner;
                    std::string name;
                    if (SplitPoolVolume(other.device, owner, name) && owner == group) {
                        lvs += VolumeElement(other);
                        bytes += kVolumeBytes;
                    }
                }
                map += "<space path=\"/dev/" + group +
                       "\" reference=\"@storage_pool\" ><device>"
                       "<lvm path=\"/dev/" +
                       group + "\" uuid=\"" + group +
                       "-uuid\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"" +
                       std::to_string(bytes) + "\" free_size=\"0\" pe_size=\"4194304\"><raids>" +
                       RaidElement(groupArrays[group], levels[groupArrays[group]]) +
                       "</raids></lvm></device><reference><volumes>" + lvs +
                       "</volumes></reference></space>\n";
            }
        } else {
            // No array or group stands behind this device, so its device element stays empty.
            map += "<space path=\"" + space.device + "\" reference=\"" + space.path +
                   "\" ><device></device><reference>" + VolumeElement(space) +
                   "</reference></space>\n";
        }
        // The pid is this process's own, so it belongs to a running process for as long as the
        // test runs. The counter keeps the file names of several builds apart.
        if ((space.flags & SPACE_FLAG_BUILDING) != 0) {
            WriteFile(std::string(SPACE_TMP_FOLDER) + "/space_building_" +
                          std::to_string(getpid()) + "_" + std::to_string(++builds),
                      "pid=" + std::to_string(getpid()) + "\npath=" + space.path +
                          "\nspace_type=1\ndevice_type=2\nbuild_task=3\nstep=9\n");
        }
        if (!space.layer.empty()) {
            // For /volume1 on md2 the value reads
            // SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1, keyed by the uuid of
            // md2.
            layers += uuid + "=\"SPACE:" + space.device + ",FCACHE:" + space.layer +
                      ",REFERENCE:" + space.path + "\"\n";
        }
    }
    // Both files are written even for an empty list, so no space or layer of an earlier Set
    // remains in them.
    WriteFile(SPACE_MAP_FILE, map + "</spaces>\n");
    WriteFile(VSPACE_LAYER_STATUS_FILE, layers);
}

// The ports come second because AddPorts reads the file back and merges into what it finds. Before
// the first Set both masks are 0.
void SpaceList::WriteDefaults(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    WriteSettings(kModelDefaults, pairs);
    AddPorts();
}

// Without a USB port mask the model names no port at all.
void SpaceList::AddPorts()
{
    // The whole list is read, merged and written back, so the other keys go along with the masks.
    // Bits are only added, never cleared.
    auto settings = ModelDefaults();
    AddPortBits(settings, "internalportcfg", internalBits_);
    AddPortBits(settings, "esataportcfg", unitBits_);
    // Adding no bits leaves an existing mask alone and only supplies the key when it is missing.
    AddPortBits(settings, "usbportcfg", 0);
    WriteSettings(kModelDefaults, settings);
}

// Only the map is replaced, by one whose space has no device or reference element. Arrays, groups
// and port masks stay, and the next Set writes a full map again.
void SpaceList::Break()
{
    WriteFile(SPACE_MAP_FILE, "<spaces><space path=\"/dev/md2\" reference=\"x\"></spaces>");
}

}  // namespace kest::test
