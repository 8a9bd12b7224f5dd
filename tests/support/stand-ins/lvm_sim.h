#ifndef KEST_TESTS_LVM_SIM_H
#define KEST_TESTS_LVM_SIM_H

// The LVM world of the sandbox, for a kernel without device-mapper: volume
// groups, their physical and logical volumes and the physical volumes outside
// any group, kept in /dev/.lvmsim, which the LVM stand-ins answer from. A
// group is listed while all its physical volumes are there (an md one while
// its array runs); an active listed group's logical volumes have nodes:
// /dev/mapper/<group>-<volume>, a sparse file of the volume's size whose data
// outlives the node, linked from /dev/<group>/<volume>.

#include <cstdint>
#include <string>
#include <vector>

namespace kest::test::lvmsim {

struct LogicalVolume {
    std::string name;
    std::string uuid;
    uint64_t bytes = 0;
};

struct Group {
    std::string name;  // "vg1000"
    std::string uuid;
    uint64_t bytes = 0;
    uint64_t freeBytes = 0;
    uint64_t extentBytes = 4 * 1024 * 1024;
    bool active = true;
    std::vector<std::string> pvs;  // device paths
    std::vector<LogicalVolume> lvs;
};

struct State {
    std::vector<Group> groups;
    std::vector<std::string> orphanPvs;  // physical volumes in no group
};

constexpr const char *kStateDir = "/dev/.lvmsim";

// Replaces the state and makes the nodes agree with it. Throws on failure.
void Save(const State &state);
// The state (empty when none was saved).
State Load();

// Removes a volume's node, its link and its data (the group's record is the
// caller's to change).
void DropVolume(const Group &group, const LogicalVolume &lv);

// Whether a physical volume's device is there.
bool PvPresent(const std::string &device);
// Whether the group is listed: every physical volume present (a group without
// any is, and answers no physical volume).
bool Listed(const Group &group);

}  // namespace kest::test::lvmsim

#endif
