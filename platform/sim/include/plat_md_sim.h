#ifndef KEST_PLATFORM_PLAT_MD_SIM_H
#define KEST_PLATFORM_PLAT_MD_SIM_H

// Simulated md arrays for a kernel without md: the arrays the calls of
// plat_md.h answer for a /dev/mdN that is no real md node. The state lives
// in /dev/.mdsim; Save is the one writer, and it keeps the kernel's view in
// step with it: /sys/block/mdN/md/ (md_dN for a partitionable array) with
// array_state, component_size, level, raid_disks, auto_remap, degraded,
// sync_completed and dev-<member>/{state,slot}, and /dev/mdN, made a sparse
// file of the array's size unless something else (a loop node holding a file
// system) stands there. Writes that others make to md/level and md/auto_remap
// are taken in at the next call, as the kernel takes them.
//
// Tests and the stand-in programs they start see one simulation: every
// visit takes the state's lock.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::mdsim {

struct Member {
    std::string name;  // kernel name, "sda5"
    std::string state =
        "in_sync";           // dev-*/state: "in_sync", "spare", "faulty", "in_sync,write_error" ...
    std::string slot = "0";  // dev-*/slot: a number or "none"
};

// One answer of the sync-status call.
struct SyncStep {
    uint64_t done = 0;
    uint64_t total = 0;
};

struct Array {
    unsigned number = 0;         // the N of /dev/mdN
    bool running = true;         // a stopped array answers ENODEV and shows array_state "clear"
    bool partitionable = false;  // numbers: the mdp major and N x 64; sysfs under md_dN
    int level = 5;               // the kernel's: 0, 1, 4, 5, 6, 10, -1 linear, -4 multipath
    int layout = 2;
    int chunkKB = 64;
    int majorVersion = 1;  // of the superblocks
    int minorVersion = 2;
    int raidDisks = 0;         // 0: the members that hold a slot
    uint64_t componentKB = 0;  // the space each member gives
    uint64_t sizeKB = 0;       // the array's; 0: from the level, raid disks and componentKB
    // The size field of the array information; by default componentKB, -1
    // when that does not fit (as the kernel answers).
    bool sizeFieldSet = false;
    int32_t sizeField = 0;
    std::string arrayState = "clean";
    std::string autoRemap = "0";
    std::vector<Member> members;
    // The sync-status call's answer: not running unless syncRunning.
    bool syncRunning = false;
    SyncStep sync;
    // A scripted sync: each sync-status call answers the next step (running);
    // after the last, the call finds the sync over, and the members, the
    // array state and the raid10 status become the end ones.
    std::vector<SyncStep> steps;
    std::vector<Member> endMembers;
    std::string endArrayState = "clean";
    int endRaid10Status = 0;
    int raid10Status = 0;  // the raid10 status call's answer: 0, 1 or 2
};

// The calls, as fault knobs name them.
constexpr const char *kArrayInfo = "array-info";
constexpr const char *kSize = "size";
constexpr const char *kSyncStatus = "sync-status";
constexpr const char *kRaid10Status = "raid10-status";
constexpr const char *kNumbers = "numbers";

// The nth call of a kind on array `number` (counted since the array was
// first saved) fails with `error`.
struct Fault {
    unsigned number = 0;
    std::string call;
    unsigned nth = 1;
    int error = EIO;
};

constexpr const char *kStateDir = "/dev/.mdsim";

// Creates or replaces the array (counters and knobs kept) and renders its
// view. 0, or -1 with errno.
int Save(const Array &array);
// The array as it is now, writes to level and auto_remap taken in. 0, or -1
// with errno (ENOENT: no such array).
int Load(unsigned number, Array &array);
// Removes the array, its sysfs folder and a node the simulation made.
int Remove(unsigned number);
// The numbers of every simulated array, ascending.
std::vector<unsigned> Numbers();

// Replaces the fault knobs. 0, or -1 with errno.
int SetFaults(const std::vector<Fault> &faults);
// How a sync saved without steps (the md tools start them so) ends: after
// `polls` sync-status calls answer it running, the next finds the array in
// sync or, degraded, the members that were rebuilding (or the last member
// of a resync) faulty. Below 0 (the default) such a sync runs until the test
// ends it. 0, or -1 with errno.
int SetSyncEnd(int polls, bool degraded);

// Whether the array's md/level refuses writes (the kernel refusing a level
// change): it is rendered as a folder, which no one can write. Kept across
// Save until Remove. 0, or -1 with errno.
int RefuseLevelWrites(unsigned number, bool refuse);

// Whether the kernel has the two vendor calls (it has by default); without,
// both answer ENOTTY.
int SetVendorCalls(bool present);
// The calls of a kind made on an array so far.
unsigned CallCount(unsigned number, const std::string &call);

}  // namespace kest::mdsim

#endif
