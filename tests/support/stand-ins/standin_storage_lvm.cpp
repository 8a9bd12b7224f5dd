// The LVM tools' forms that change groups and volumes, and `umount -f -k`:
// they keep the LVM state (lvm_sim.h) and its nodes in step.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "support/stand-ins/lvm_sim.h"
#include "support/stand-ins/standin_storage_handlers.h"

namespace kest::test::standin {

namespace {

// Answers the LVM commands against a state that each handler loads afresh from lvmsim, and passes
// `umount -f -k` on to the kernel. A changing handler loads, looks up the group, volume or device,
// checks, alters its own copy and saves it; a refusal returns before the save, so the kept state
// stays as it was. Found groups and volumes are pointers and iterators into that copy, so they
// must be used before it is resized or goes away. Apart from the optional group of vgchange, words
// are indexed unchecked, so the matching form must supply them.
constexpr int kNotFound = 5;  // the LVM tools' status for what they refuse or do not know

// Strips only the leading "/dev/", so "/dev/vg1/root" becomes "vg1/root", which FindVolume splits
// further, and a bare "vg1" passes unchanged.
std::string GroupName(const std::string &word)
{
    return word.rfind("/dev/", 0) == 0 ? word.substr(5) : word;
}

// The volume of "/dev/<group>/<volume>" and its group, or false.
bool FindVolume(lvmsim::State &state, const std::string &path, lvmsim::Group *&group,
                std::vector<lvmsim::LogicalVolume>::iterator &lv)
{
    std::string rest = GroupName(path);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        fprintf(stderr, "  \"%s\": Invalid path for Logical Volume.\n", path.c_str());
        return false;
    }
    // With "/dev/vg1/root", `rest` is "vg1/root": the group is "vg1" and the volume "root".
    // FindGroup reports an unknown group itself, so no second message follows.
    group = FindGroup(state, rest.substr(0, slash));
    if (group == nullptr) {
        return false;
    }
    std::string name = rest.substr(slash + 1);
    lv = std::find_if(group->lvs.begin(), group->lvs.end(),
                      [&](const lvmsim::LogicalVolume &volume) { return volume.name == name; });
    if (lv == group->lvs.end()) {
        fprintf(stderr, "  Failed to find logical volume \"%s\"\n", rest.c_str());
        return false;
    }
    return true;
}

// Which group holds the physical volume: its index, -1 for an orphan, -2
// when it is none.
int Holder(const lvmsim::State &state, const std::string &device)
{
    // Groups are searched before orphans, and both other answers are negative, so callers test
    // `holder >= 0` for "belongs to a group".
    for (size_t i = 0; i < state.groups.size(); ++i) {
        const std::vector<std::string> &pvs = state.groups[i].pvs;
        if (std::find(pvs.begin(), pvs.end(), device) != pvs.end()) {
            return static_cast<int>(i);
        }
    }
    const std::vector<std::string> &orphans = state.orphanPvs;
    return std::find(orphans.begin(), orphans.end(), device) != orphans.end() ? -1 : -2;
}

// Removes each entry equal to the device and does nothing when there is none, which VgExtend
// relies on for a device that was no orphan.
void Forget(std::vector<std::string> &list, const std::string &device)
{
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
}

int Change(const Words &args, bool active)
{
    lvmsim::State state = lvmsim::Load();
    if (args.empty()) {
        // Without a group word, just the listed groups change; the others keep their flag. A named
        // group must be listed, or FindGroup does not return it.
        for (lvmsim::Group &group : state.groups) {
            group.active = lvmsim::Listed(group) ? active : group.active;
        }
    } else {
        lvmsim::Group *group = FindGroup(state, args[0]);
        if (group == nullptr) {
            return kNotFound;
        }
        group->active = active;
    }
    lvmsim::Save(state);
    return 0;
}

int Resize(const std::string &path, uint64_t bytes)
{
    lvmsim::State state = lvmsim::Load();
    lvmsim::Group *group = nullptr;
    std::vector<lvmsim::LogicalVolume>::iterator lv;
    if (!FindVolume(state, path, group, lv)) {
        return kNotFound;
    }
    // A group without an extent size counts in single bytes; a zero would otherwise be the divisor
    // below.
    uint64_t extent = group->extentBytes != 0 ? group->extentBytes : 1;
    // Rounds up to whole extents: with 4 MiB extents, 10 MiB becomes 12 MiB.
    bytes = (bytes + extent - 1) / extent * extent;
    // Compared after rounding, so a request within the last extent is refused as no growth. It
    // also keeps the unsigned subtraction below from wrapping.
    if (bytes <= lv->bytes) {
        fprintf(stderr, "  New size given is not larger than the existing size\n");
        return kNotFound;
    }
    if (bytes - lv->bytes > group->freeBytes) {
        fprintf(stderr, "  Insufficient free space\n");
        return kNotFound;
    }
    printf("  Size of logical volume %s/%s changed from %lluB to %lluB.\n", group->name.c_str(),
           lv->name.c_str(), static_cast<unsigned long long>(lv->bytes),
           static_cast<unsigned long long>(bytes));
    group->freeBytes -= bytes - lv->bytes;
    lv->bytes = bytes;
    lvmsim::Save(state);
    return 0;
}

}  // namespace

lvmsim::Group *FindGroup(lvmsim::State &state, const std::string &word)
{
    for (lvmsim::Group &group : state.groups) {
        // An unlisted group is treated as unknown. The returned pointer goes into `state.groups`
        // and must not be used after an erase or insertion there.
        if (group.name == GroupName(word) && lvmsim::Listed(group)) {
            return &group;
        }
    }
    fprintf(stderr, "  Volume group \"%s\" not found\n", GroupName(word).c_str());
    return nullptr;
}

int VgActivate(const Words &args)
{
    return Change(args, true);
}

int VgDeactivate(const Words &args)
{
    return Change(args, false);
}

int PvCreate(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    int holder = Holder(state, args[0]);
    if (!lvmsim::PvPresent(args[0]) || holder >= 0) {
        fprintf(stderr, "  Can't initialize physical volume \"%s\"\n", args[0].c_str());
        return kNotFound;
    }
    if (holder == -2) {
        state.orphanPvs.push_back(args[0]);
        lvmsim::Save(state);
    }
    printf("  Physical volume \"%s\" successfully created.\n", args[0].c_str());
    return 0;
}

// Forced twice, pvremove takes a physical volume out of its group too.
int PvRemoveForced(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    int holder = Holder(state, args[0]);
    if (holder == -2) {
        fprintf(stderr, "  No PV label found on %s.\n", args[0].c_str());
        return kNotFound;
    }
    Forget(holder >= 0 ? state.groups[static_cast<size_t>(holder)].pvs : state.orphanPvs, args[0]);
    lvmsim::Save(state);
    return 0;
}

int PvRemove(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    if (Holder(state, args[0]) != -1) {
        fprintf(stderr, "  Can't pvremove physical volume \"%s\"\n", args[0].c_str());
        return kNotFound;
    }
    Forget(state.orphanPvs, args[0]);
    lvmsim::Save(state);
    return 0;
}

int VgExtend(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    lvmsim::Group *group = FindGroup(state, args[0]);
    int holder = Holder(state, args[1]);
    uint64_t bytes = DeviceBytes(args[1]);
    if (group == nullptr || holder >= 0 || !lvmsim::PvPresent(args[1]) || bytes == 0) {
        fprintf(stderr, "  Cannot extend %s by %s\n", args[0].c_str(), args[1].c_str());
        return kNotFound;
    }
    // A device needs no earlier pvcreate: Holder may answer -2, and Forget then finds nothing to
    // remove.
    Forget(state.orphanPvs, args[1]);
    group->pvs.push_back(args[1]);
    uint64_t extent = group->extentBytes != 0 ? group->extentBytes : 1;
    // Only whole extents count: a 10 MiB device adds 8 MiB to a group with 4 MiB extents.
    group->bytes += bytes / extent * extent;
    group->freeBytes += bytes / extent * extent;
    lvmsim::Save(state);
    return 0;
}

int VgRemove(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    lvmsim::Group *group = FindGroup(state, args[0]);
    if (group == nullptr) {
        return kNotFound;
    }
    for (const lvmsim::LogicalVolume &lv : group->lvs) {
        lvmsim::DropVolume(*group, lv);
    }
    // The physical volumes outlive their group as orphans; they have to be copied before the erase
    // below destroys the group's list.
    state.orphanPvs.insert(state.orphanPvs.end(), group->pvs.begin(), group->pvs.end());
    printf("  Volume group \"%s\" successfully removed\n", group->name.c_str());
    state.groups.erase(state.groups.begin() + (group - state.groups.data()));
    lvmsim::Save(state);
    return 0;
}

int LvExtendAll(const Words &args)
{
    // Loaded only to learn the group's size; Resize loads again and looks up the volume in its own
    // copy.
    lvmsim::State state = lvmsim::Load();
    lvmsim::Group *group = nullptr;
    std::vector<lvmsim::LogicalVolume>::iterator lv;
    if (!FindVolume(state, args[0], group, lv)) {
        return kNotFound;
    }
    // 100%VG: the volume spans the whole group.
    return Resize(args[0], group->bytes);
}

int LvExtendTo(const Words &args)
{
    char *end = nullptr;
    unsigned long long mb = strtoull(args[1].c_str(), &end, 10);
    // Wants a nonzero number followed by exactly "M": "512M" gives 536870912 bytes, while "512",
    // "512G" and "0M" are refused.
    if (mb == 0 || end == nullptr || std::string(end) != "M") {
        fprintf(stderr, "  Invalid argument for --size: %s\n", args[1].c_str());
        return 3;
    }
    return Resize(args[0], mb * 1024 * 1024);
}

int LvRemove(const Words &args)
{
    lvmsim::State state = lvmsim::Load();
    lvmsim::Group *group = nullptr;
    std::vector<lvmsim::LogicalVolume>::iterator lv;
    if (!FindVolume(state, args[0], group, lv)) {
        return kNotFound;
    }
    lvmsim::DropVolume(*group, *lv);
    group->freeBytes += lv->bytes;
    printf("  Logical volume \"%s\" successfully removed\n", lv->name.c_str());
    // Erasing invalidates `lv`, so DropVolume, the free space and the message come first.
    group->lvs.erase(lv);
    lvmsim::Save(state);
    return 0;
}

int LvmPvscan(const Words &)
{
    lvmsim::State state = lvmsim::Load();
    for (const lvmsim::Group &group : state.groups) {
        for (const std::string &pv : group.pvs) {
            // A device that is not present is left out of the listing but stays in the state.
            if (lvmsim::PvPresent(pv)) {
                printf("  PV %s   VG %s   lvm2\n", pv.c_str(), group.name.c_str());
            }
        }
    }
    for (const std::string &pv : state.orphanPvs) {
        if (lvmsim::PvPresent(pv)) {
            printf("  PV %s         lvm2\n", pv.c_str());
        }
    }
    return 0;
}

int UmountForced(const Words &args)
{
    if (umount2(args[0].c_str(), MNT_FORCE) != 0) {
        perror(("umount: " + args[0]).c_str());
        return 32;
    }
    return 0;
}

}  // namespace kest::test::standin
