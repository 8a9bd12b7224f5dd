// The simulated md arrays. Each array is a set of "mdN.<field>" lines of the
// state in kStateDir; every visit holds the state's lock, takes in what others
// wrote to the arrays' level and auto_remap, and a visit that changes an
// array renders its sysfs view and node again.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "md_sim_device.h"
#include "plat_block.h"
#include "plat_md_sim.h"
#include "sim_state.h"

namespace kest::mdsim {

namespace {

using platform::SimReadFile;
using platform::SimState;
using platform::SimWriteFile;

// Keeps simulated md arrays as text fields under per-array keys and answers the array calls from
// them. Work goes through a Session: Get rebuilds the Array, Put stores its fields and renders the
// sysfs folder and the node, and Save ends the visit. The functions of the device namespace put
// this between Begin, which counts the call and applies a fault knob, and Finish, which saves the
// counters. Get is more than a read: it also takes in level and auto_remap values written from
// outside, so even a lookup may render and has to be saved.
constexpr unsigned kMdMajor = 9;
constexpr unsigned kMdpMinorShift = 6;  // 64 minors per partitionable array

// Builds the state key of one field, for example "md3.level". The dot after the number keeps the
// keys of array 1 apart from those of array 10.
std::string Key(unsigned number, const std::string &field)
{
    return "md" + std::to_string(number) + "." + field;
}

uint64_t ToU64(const std::string &text)
{
    return strtoull(text.c_str(), nullptr, 10);
}

long ToLong(const std::string &text)
{
    return strtol(text.c_str(), nullptr, 10);
}

std::string Trimmed(const std::string &text)
{
    // Only the end is trimmed, which removes the newline Render puts after each value. Text of
    // nothing but blanks becomes empty.
    size_t end = text.find_last_not_of(" \t\n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// An empty string means that the level is unknown; LevelFromText relies on this to refuse numbers.
const char *LevelName(int level)
{
    switch (level) {
    case 0:
        return "raid0";
    case 1:
        return "raid1";
    case 4:
        return "raid4";
    case 5:
        return "raid5";
    case 6:
        return "raid6";
    case 10:
        return "raid10";
    case -1:
        return "linear";
    case -4:
        return "multipath";
    case -5:
        return "faulty";
    default:
        return "";
    }
}

// A level as written to md/level: a name the kernel knows, or its number.
bool LevelFromText(const std::string &text, int *level)
{
    for (int candidate : {0, 1, 4, 5, 6, 10, -1, -4, -5}) {
        if (text == LevelName(candidate)) {
            *level = candidate;
            return true;
        }
    }
    char *end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    // The whole text must be a number and that number must have a name: "6" gives 6, while "7",
    // "5x" and empty text are refused and leave *level untouched.
    if (text.empty() || *end != '\0' || *LevelName(static_cast<int>(value)) == '\0') {
        return false;
    }
    *level = static_cast<int>(value);
    return true;
}

bool Faulty(const Member &member)
{
    return member.state.find("faulty") != std::string::npos;
}

// A faulty member that still has its slot number counts here, so it keeps its place in RaidDisks
// while ActiveDisks leaves it out.
bool HasSlot(const Member &member)
{
    return !member.slot.empty() && member.slot != "none";
}

bool ActiveMember(const Member &member)
{
    // The state can be a comma-separated list, so the text is searched and not compared:
    // "in_sync,write_error" still counts as active.
    return !Faulty(member) && HasSlot(member) && member.state.find("in_sync") != std::string::npos;
}

int RaidDisks(const Array &array)
{
    if (array.raidDisks > 0) {
        return array.raidDisks;
    }
    // Without an explicit number, the array is taken to be as wide as its members with a slot;
    // spares with slot "none" do not widen it.
    return static_cast<int>(std::count_if(array.members.begin(), array.members.end(), HasSlot));
}

int ActiveDisks(const Array &array)
{
    return static_cast<int>(
        std::count_if(array.members.begin(), array.members.end(), ActiveMember));
}

// Works out the capacity from the level unless a size was given. Four disks of 1000 KB make 4000
// at level 0, 3000 at level 5, 2000 at level 6 or 10, and 1000 at level 1.
uint64_t ArrayKB(const Array &array)
{
    if (array.sizeKB != 0) {
        return array.sizeKB;
    }
    uint64_t disks = static_cast<uint64_t>(RaidDisks(array));
    switch (array.level) {
    case 0:
    case -1:
        return disks * array.componentKB;
    case 4:
    case 5:
        // The disk count is unsigned, so without this check an array with no disks would wrap to a
        // huge size.
        return disks > 1 ? (disks - 1) * array.componentKB : 0;
    case 6:
        return disks > 2 ? (disks - 2) * array.componentKB : 0;
    case 10:
        return disks / 2 * array.componentKB;
    default:
        return array.componentKB;
    }
}

std::string SysName(const Array &array)
{
    return (array.partitionable ? "md_d" : "md") + std::to_string(array.number);
}

// The result has to end in "/md", because Render cuts those three characters off to get the block
// device's folder.
std::string MdDir(const Array &array)
{
    return "/sys/block/" + SysName(array) + "/md";
}

// Creates each parent in turn: "/sys/block/md3" makes "/sys", then "/sys/block", then the whole
// path. Results of mkdir are ignored, as the folders usually exist already. Starting at 1 skips
// the leading slash.
void MakeDirs(const std::string &path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            mkdir(path.substr(0, pos).c_str(), 0755);
        }
    }
}

void RemoveTree(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link is itself removed and the folder it points
    // to is left alone.
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (DIR *dir = opendir(path.c_str())) {
            while (dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    RemoveTree(path + "/" + name);
                }
            }
            closedir(dir);
        }
        rmdir(path.c_str());
        return;
    }
    unlink(path.c_str());
}

// Writes members as "name:state:slot" words, such as "sda5:in_sync:0 sdb5:spare:none". MembersFrom
// reads this form back, so the two must change together.
std::string MembersText(const std::vector<Member> &members)
{
    std::string text;
    for (const Member &member : members) {
        text += (text.empty() ? "" : " ") + member.name + ":" + member.state + ":" + member.slot;
    }
    return text;
}

std::vector<Member> MembersFrom(const std::string &text)
{
    std::vector<Member> members;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        size_t first = word.find(':');
        size_t last = word.rfind(':');
        // A word needs two separate colons; one with fewer is skipped. What lies between the first
        // and the last colon is the state, which may be empty.
        if (first == std::string::npos || first == last) {
            continue;
        }
        members.push_back({word.substr(0, first), word.substr(first + 1, last - first - 1),
                           word.substr(last + 1)});
    }
    return members;
}

// Writes the steps as "done/total" words, for example "0/1000 250/1000", the form StepsFrom
// parses.
std::string StepsText(const std::vector<SyncStep> &steps)
{
    std::string text;
    for (const SyncStep &step : steps) {
        text += (text.empty() ? "" : " ") + std::to_string(step.done) + "/" +
                std::to_string(step.total);
    }
    return text;
}

std::vector<SyncStep> StepsFrom(const std::string &text)
{
    std::vector<SyncStep> steps;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        size_t slash = word.find('/');
        if (slash != std::string::npos) {
            steps.push_back({ToU64(word.substr(0, slash)), ToU64(word.substr(slash + 1))});
        }
    }
    return steps;
}

// A running sync turned into `polls` steps toward its total, ending in sync
// or degraded.
void ScriptSyncAs(Array &array, int polls, bool degraded)
{
    uint64_t total = array.sync.total;
    // With a total of 1000 and 4 polls, the steps show 0, 250, 500 and 750 done; the full total is
    // not shown, as the call after the last step finds the sync over. With 0 polls no step is
    // added and the first call already finds the end.
    for (int i = 0; i < polls; ++i) {
        array.steps.push_back(
            {total * static_cast<uint64_t>(i) / static_cast<uint64_t>(polls), total});
    }
    array.endMembers = array.members;
    array.endArrayState = "clean";
    bool failed = false;
    for (Member &member : array.endMembers) {
        // Members without a slot, already faulty or already in sync take no part in the rebuild.
        // The others are the ones being rebuilt, and they end in sync or faulty.
        if (!HasSlot(member) || Faulty(member) ||
            member.state.find("in_sync") != std::string::npos) {
            continue;
        }
        member.state = degraded ? "faulty" : "in_sync";
        failed = failed || degraded;
    }
    // A resync has no member being rebuilt, so a degraded end needs another victim: the last
    // member that holds a slot and is not yet faulty.
    if (degraded && !failed) {
        for (auto member = array.endMembers.rbegin(); member != array.endMembers.rend(); ++member) {
            if (HasSlot(*member) && !Faulty(*member)) {
                member->state = "faulty";
                break;
            }
        }
    }
}

// One locked visit to the simulation.
class Session {
public:
    explicit Session(bool create) : state_(kStateDir, create) {}

    bool Ok() const { return state_.Ok(); }

    // The level field marks an array as existing. Counters, fault knobs and the level refusal can
    // be stored under a number before any array is saved there, and they must not make it look
    // present.
    bool Has(unsigned number) const { return state_.Has(Key(number, "level")); }

    // The array with outside writes to its level and auto_remap taken in.
    bool Get(unsigned number, Array &array)
    {
        if (!Has(number)) {
            errno = ENOENT;
            return false;
        }
        // Starts from a fresh array so that nothing of the caller's old value stays. Each field
        // read below has its counterpart in Put; a new one has to be added in both places under
        // the same name.
        array = Array{};
        array.number = number;
        auto text = [&](const char *field) { return state_.Text(Key(number, field)); };
        array.running = text("running") == "1";
        array.partitionable = text("partitionable") == "1";
        array.level = static_cast<int>(ToLong(text("level")));
        array.layout = static_cast<int>(ToLong(text("layout")));
        array.chunkKB = static_cast<int>(ToLong(text("chunk_kb")));
        array.majorVersion = static_cast<int>(ToLong(text("major")));
        array.minorVersion = static_cast<int>(ToLong(text("minor")));
        array.raidDisks = static_cast<int>(ToLong(text("raid_disks")));
        array.componentKB = ToU64(text("component_kb"));
        array.sizeKB = ToU64(text("size_kb"));
        array.sizeFieldSet = text("size_field_set") == "1";
        array.sizeField = static_cast<int32_t>(ToLong(text("size_field")));
        array.arrayState = text("array_state");
        array.autoRemap = text("auto_remap");
        array.members = MembersFrom(text("members"));
        array.syncRunning = text("sync_running") == "1";
        array.sync = {ToU64(text("sync_done")), ToU64(text("sync_total"))};
        array.steps = StepsFrom(text("steps"));
        array.endMembers = MembersFrom(text("end_members"));
        array.endArrayState = text("end_array_state");
        array.endRaid10Status = static_cast<int>(ToLong(text("end_raid10")));
        array.raid10Status = static_cast<int>(ToLong(text("raid10")));
        // Comes last because it needs the number and partitionable flag to find the sysfs folder,
        // and because it may store the whole array again.
        TakeInWrites(array);
        return true;
    }

    // Stores the array and renders its view.
    void Put(const Array &array, bool scripted)
    {
        // Stores the fields one by one and leaves the array's other keys alone, so counters, fault
        // knobs and the level refusal outlive a replaced array.
        unsigned n = array.number;
        auto set = [&](const char *field, const std::string &value) {
            state_.Set(Key(n, field), value);
        };
        set("running", array.running ? "1" : "0");
        set("partitionable", array.partitionable ? "1" : "0");
        set("level", std::to_string(array.level));
        set("layout", std::to_string(array.layout));
        set("chunk_kb", std::to_string(array.chunkKB));
        set("major", std::to_string(array.majorVersion));
        set("minor", std::to_string(array.minorVersion));
        set("raid_disks", std::to_string(array.raidDisks));
        set("component_kb", std::to_string(array.componentKB));
        set("size_kb", std::to_string(array.sizeKB));
        set("size_field_set", array.sizeFieldSet ? "1" : "0");
        set("size_field", std::to_string(array.sizeField));
        set("array_state", array.arrayState);
        set("auto_remap", array.autoRemap);
        set("members", MembersText(array.members));
        set("sync_running", array.syncRunning ? "1" : "0");
        set("sync_done", std::to_string(array.sync.done));
        set("sync_total", std::to_string(array.sync.total));
        set("steps", StepsText(array.steps));
        set("scripted", scripted ? "1" : "0");
        set("end_members", MembersText(array.endMembers));
        set("end_array_state", array.endArrayState);
        set("end_raid10", std::to_string(array.endRaid10Status));
        set("raid10", std::to_string(array.raid10Status));
        // The view is written at once, while the fields still need the session's Save to last
        // beyond this visit.
        Render(array);
    }

    // Tells a sync that plays steps from one left running as it is. The flag has its own key
    // because it must stay set once the last step is used up and the step list is empty.
    bool Scripted(unsigned number) const { return state_.Text(Key(number, "scripted")) == "1"; }

    // Takes everything kept under the array's number, including counters, fault knobs and the
    // level refusal, so an array saved later under that number starts anew.
    void Erase(unsigned number) { state_.EraseWithPrefix("md" + std::to_string(number) + "."); }

    std::vector<unsigned> Numbers() const
    {
        std::vector<unsigned> numbers;
        // The same bound as the check in Save, so no saved array falls outside the search.
        for (unsigned n = 0; n < 1024; ++n) {
            if (Has(n)) {
                numbers.push_back(n);
            }
        }
        return numbers;
    }

    // Counts the call and answers the fault knob that names it: 0, or the errno.
    int Count(unsigned number, const std::string &call)
    {
        unsigned nth = state_.Count(Key(number, "count." + call));
        std::string fault = state_.Text(Key(number, "fault." + call));
        std::istringstream words(fault);
        // The knob's text is a row of pairs, call number then errno: "1 5 3 19" fails the first
        // call with 5 and the third with 19. If two pairs name the same call, the first one wins.
        for (unsigned at = 0, error = 0; words >> at >> error;) {
            if (at == nth) {
                return static_cast<int>(error);
            }
        }
        return 0;
    }

    unsigned CallCount(unsigned number, const std::string &call) const
    {
        return state_.Number(Key(number, "count." + call));
    }

    void SetFaults(const std::vector<Fault> &faults)
    {
        for (unsigned n : Numbers()) {
            state_.EraseWithPrefix(Key(n, "fault."));
        }
        for (const Fault &fault : faults) {
            std::string key = Key(fault.number, "fault." + fault.call);
            std::string old = state_.Text(key);
            // Added to the existing text and not put in its place, so that several calls of one
            // kind can have a knob each.
            state_.Set(key, old + (old.empty() ? "" : " ") + std::to_string(fault.nth) + " " +
                                std::to_string(fault.error));
        }
    }

    // The default of "1" makes the vendor calls present until a test turns them off.
    bool VendorCalls() const { return state_.Text("vendor", "1") == "1"; }

    // The sync ending of SetSyncEnd: polls below 0 when none is set.
    int SyncEndPolls() const
    {
        return static_cast<int>(ToLong(state_.Text("sync_end.polls", "-1")));
    }
    bool SyncEndDegraded() const { return state_.Text("sync_end.degraded") == "1"; }
    void SetSyncEnd(int polls, bool degraded)
    {
        state_.Set("sync_end.polls", std::to_string(polls));
        state_.Set("sync_end.degraded", degraded ? "1" : "0");
    }

    bool LevelRefused(unsigned number) const
    {
        return state_.Text(Key(number, "refuse.level")) == "1";
    }
    void SetLevelRefused(unsigned number, bool refuse)
    {
        state_.Set(Key(number, "refuse.level"), refuse ? "1" : "0");
    }
    void SetVendorCalls(bool present) { state_.Set("vendor", present ? "1" : "0"); }

    bool Save() { return state_.Save(); }

private:
    // A level or auto_remap that differs from what was rendered was written
    // by someone else: the array takes it.
    void TakeInWrites(Array &array)
    {
        bool changed = false;
        std::string level = Trimmed(SimReadFile(MdDir(array) + "/level"));
        int written = 0;
        // The comparison is with the text last rendered and not with the array's level, because a
        // stopped array keeps its level but renders an empty one. A file that is missing or holds
        // no known level changes nothing.
        if (level != state_.Text(Key(array.number, "rendered.level")) &&
            LevelFromText(level, &written)) {
            array.level = written;
            changed = true;
        }
        std::string remap = Trimmed(SimReadFile(MdDir(array) + "/auto_remap"));
        if (remap != state_.Text(Key(array.number, "rendered.auto_remap")) && !remap.empty()) {
            array.autoRemap = remap;
            changed = true;
        }
        if (changed) {
            // Rendering again brings the files and the remembered text back in step; a level
            // written as "6" then reads "raid6" and is not taken in a second time. The scripted
            // flag is passed on so that a sync in progress goes on.
            Put(array, Scripted(array.number));
        }
    }

    void Write(const std::string &path, const std::string &text) { SimWriteFile(path, text); }

    void Render(const Array &array)
    {
        std::string md = MdDir(array);
        // Cuts "/md" off the end: "/sys/block/md3/md" becomes "/sys/block/md3", where the size
        // file belongs.
        std::string block = md.substr(0, md.size() - 3);
        MakeDirs(md);
        uint64_t kb = ArrayKB(array);
        std::string level = array.running ? LevelName(array.level) : "";
        // The block layer's size file counts sectors of 512 bytes, hence two for each KB.
        Write(block + "/size", std::to_string(array.running ? kb * 2 : 0) + "\n");
        Write(md + "/array_state", (array.running ? array.arrayState : "clear") + "\n");
        std::string levelPath = md + "/level";
        struct stat levelStat;
        bool levelIsFolder =
            lstat(levelPath.c_str(), &levelStat) == 0 && S_ISDIR(levelStat.st_mode);
        if (LevelRefused(array.number)) {
            if (!levelIsFolder) {
                unlink(levelPath.c_str());
                // Opening a folder for writing fails even for root, whom file permissions would
                // not stop.
                mkdir(levelPath.c_str(), 0755);
            }
        } else {
            if (levelIsFolder) {
                // The folder has to go before the write below, which needs a plain file at this
                // path.
                rmdir(levelPath.c_str());
            }
            Write(levelPath, level + "\n");
        }
        Write(md + "/component_size", std::to_string(array.running ? array.componentKB : 0) + "\n");
        Write(md + "/raid_disks", std::to_string(array.running ? RaidDisks(array) : 0) + "\n");
        Write(md + "/auto_remap", array.autoRemap + "\n");
        // The count of slots without an active member. It can be negative when raidDisks is set
        // below the number of active members, and then 0 is shown.
        int missing = RaidDisks(array) - ActiveDisks(array);
        Write(md + "/degraded", std::to_string(array.running && missing > 0 ? missing : 0) + "\n");
        Write(md + "/sync_completed", array.running && array.syncRunning
                                          ? std::to_string(array.sync.done) + " / " +
                                                std::to_string(array.sync.total) + "\n"
                                          : "none\n");
        // Remembers exactly what was shown, without the newline, as TakeInWrites compares trimmed
        // text with it. While the level is refused, the folder gives no valid level text, so the
        // array keeps its own.
        state_.Set(Key(array.number, "rendered.level"), level);
        state_.Set(Key(array.number, "rendered.auto_remap"), array.autoRemap);

        std::vector<std::string> wanted;
        if (array.running) {
            for (const Member &member : array.members) {
                std::string dir = md + "/dev-" + member.name;
                MakeDirs(dir);
                Write(dir + "/state", member.state + "\n");
                Write(dir + "/slot", member.slot + "\n");
                wanted.push_back("dev-" + member.name);
            }
        }
        if (DIR *dir = opendir(md.c_str())) {
            // Names are collected first and removed after closedir, so the folder does not change
            // while it is being read. A stopped array wants no members, so all of its dev- folders
            // go.
            std::vector<std::string> stale;
            while (dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name.rfind("dev-", 0) == 0 &&
                    std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
                    stale.push_back(name);
                }
            }
            closedir(dir);
            for (const std::string &name : stale) {
                RemoveTree(md + "/" + name);
            }
        }

        // The node shows the array's size, unless it is not ours to size.
        std::string node = "/dev/md" + std::to_string(array.number);
        struct stat st;
        if (lstat(node.c_str(), &st) != 0) {
            int fd = open(node.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0660);
            if (fd >= 0) {
                close(fd);
            }
        }
        // Looked up again because the file may just have been created. Only a regular file is
        // resized; truncate makes it sparse, so a large array takes hardly any disk space.
        if (lstat(node.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            int sized = truncate(node.c_str(), static_cast<off_t>(array.running ? kb * 1024 : 0));
            (void)sized;  // the view is best effort, as the kernel's own
        }
    }

    SimState state_;
};

}  // namespace

int Save(const Array &array)
{
    if (array.number >= 1024) {
        errno = EINVAL;
        return -1;
    }
    // Member text is stored with spaces between members and colons between fields, so these
    // characters would break the parsing. A slash in a name would also lead out of the array's
    // dev- folder.
    for (const auto *list : {&array.members, &array.endMembers}) {
        for (const Member &member : *list) {
            if (member.name.empty() || member.name.find_first_of(" :/") != std::string::npos ||
                member.state.find_first_of(" :\n") != std::string::npos ||
                member.slot.find_first_of(" :\n") != std::string::npos) {
                errno = EINVAL;
                return -1;
            }
        }
    }
    Session session(true);
    if (!session.Ok()) {
        return -1;
    }
    Array old;
    // The sysfs name depends on this flag, md3 or md_d3, so a change would otherwise leave the old
    // folder standing beside the new one.
    if (session.Has(array.number) && session.Get(array.number, old) &&
        old.partitionable != array.partitionable) {
        RemoveTree("/sys/block/" + SysName(old));
    }
    Array stored = array;
    bool scripted = !array.steps.empty();
    // The sync end that a test chose applies only to a running sync saved without steps of its
    // own; explicit steps take precedence.
    if (!scripted && stored.syncRunning && session.SyncEndPolls() >= 0) {
        ScriptSyncAs(stored, session.SyncEndPolls(), session.SyncEndDegraded());
        scripted = true;
    }
    if (!stored.steps.empty()) {
        stored.syncRunning = true;
        // The view shows the first step from the start, but the step stays in the list, so the
        // first sync-status call answers it as well.
        stored.sync = stored.steps.front();
    }
    session.Put(stored, scripted);
    return session.Save() ? 0 : -1;
}

int Load(unsigned number, Array &array)
{
    Session session(false);
    if (!session.Ok()) {
        errno = ENOENT;
        return -1;
    }
    if (!session.Get(number, array)) {
        return -1;
    }
    // Saved although this is a lookup, because Get may have taken in a level or auto_remap written
    // from outside.
    return session.Save() ? 0 : -1;
}

int Remove(unsigned number)
{
    Session session(false);
    Array array;
    if (!session.Ok() || !session.Get(number, array)) {
        errno = ENOENT;
        return -1;
    }
    RemoveTree("/sys/block/" + SysName(array));
    std::string node = "/dev/md" + std::to_string(number);
    struct stat st;
    // Only a regular file can be a node the simulation made; a loop node or other device at this
    // path stays.
    if (lstat(node.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        unlink(node.c_str());
    }
    session.Erase(number);
    return session.Save() ? 0 : -1;
}

std::vector<unsigned> Numbers()
{
    Session session(false);
    return session.Ok() ? session.Numbers() : std::vector<unsigned>{};
}

int SetFaults(const std::vector<Fault> &faults)
{
    for (const Fault &fault : faults) {
        // The call becomes part of a state key, so blanks and dots are refused. All knobs are
        // checked before any is replaced, and a bad one leaves the old set in force.
        if (fault.call.empty() || fault.call.find_first_of(" \t\n.") != std::string::npos) {
            errno = EINVAL;
            return -1;
        }
    }
    Session session(true);
    if (!session.Ok()) {
        return -1;
    }
    session.SetFaults(faults);
    return session.Save() ? 0 : -1;
}

int SetSyncEnd(int polls, bool degraded)
{
    Session session(true);
    if (!session.Ok()) {
        return -1;
    }
    session.SetSyncEnd(polls, degraded);
    return session.Save() ? 0 : -1;
}

int RefuseLevelWrites(unsigned number, bool refuse)
{
    Session session(true);
    if (!session.Ok()) {
        return -1;
    }
    // The refusal is kept beside the array's fields, so it can be set before the array is first
    // saved. Render reads it the next time it draws the array.
    session.SetLevelRefused(number, refuse);
    return session.Save() ? 0 : -1;
}

int SetVendorCalls(bool present)
{
    Session session(true);
    if (!session.Ok()) {
        return -1;
    }
    session.SetVendorCalls(present);
    return session.Save() ? 0 : -1;
}

unsigned CallCount(unsigned number, const std::string &call)
{
    Session session(false);
    return session.Ok() ? session.CallCount(number, call) : 0;
}

namespace device {

namespace {

// The running array of a call, its count taken and its fault knob answered:
// 0, or -1 with errno.
int Begin(Session &session, unsigned number, const char *call, Array &array,
          bool needRunning = true)
{
    if (!session.Ok()) {
        errno = ENODEV;
        return -1;
    }
    // Counted before the array is looked up, so calls that fail, on a stopped or absent array too,
    // also move the count that fault knobs refer to.
    int fault = session.Count(number, call);
    bool found = session.Get(number, array);
    if (fault != 0) {
        errno = fault;
        return -1;
    }
    // Callers that pass false for needRunning also get 0 for a stopped or absent array, and then
    // must not count on the array's fields being filled in.
    if (needRunning && (!found || !array.running)) {
        errno = ENODEV;
        return -1;
    }
    return 0;
}

// Saves the counters; a call that fails only because they could not be
// written still answers.
int Finish(Session &session, int result)
{
    // The callers set errno before they come here, and the save must not replace it.
    base::ErrnoKeeper keep;
    session.Save();
    return result;
}

}  // namespace

bool Simulated(int fd, unsigned *pNumber)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    if (S_ISBLK(st.st_mode)) {
        int mdp = MdpMajor();
        unsigned blockMajor = major(st.st_rdev);
        // A node with an md major belongs to a real array, whatever its path, and is left to the
        // kernel. Other block devices, such as a loop node standing at /dev/mdN, go on to the path
        // check.
        if (blockMajor == kMdMajor || (mdp >= 0 && blockMajor == static_cast<unsigned>(mdp))) {
            return false;
        }
    }
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return false;
    }
    path[length] = '\0';
    unsigned number = 0;
    char rest = 0;
    // Exactly one conversion means that nothing follows the number: "/dev/md5" passes, while
    // "/dev/md5p1" fills rest as well and is refused. The digit check at index 7, just after
    // "/dev/md", is needed because %u also accepts blanks and a sign.
    if (sscanf(path, "/dev/md%u%c", &number, &rest) != 1 ||
        !isdigit(static_cast<unsigned char>(path[7]))) {
        return false;
    }
    *pNumber = number;
    return true;
}

int ArrayInfo(unsigned number, mdu_array_info_t *pInfo)
{
    Session session(false);
    Array array;
    if (Begin(session, number, kArrayInfo, array) != 0) {
        return Finish(session, -1);
    }
    mdu_array_info_t info;
    memset(&info, 0, sizeof info);
    info.major_version = array.majorVersion;
    info.minor_version = array.minorVersion;
    info.level = array.level;
    if (array.sizeFieldSet) {
        info.size = array.sizeField;
    } else {
        // The field is a signed int of KB, so a component above INT_MAX KB, about 2 TB, is
        // reported as -1.
        info.size = array.componentKB <= INT_MAX ? static_cast<int>(array.componentKB) : -1;
    }
    info.nr_disks = static_cast<int>(array.members.size());
    info.raid_disks = RaidDisks(array);
    // A partitionable array owns 64 minors, so array 2 reports 128, where a plain one reports 2.
    info.md_minor = static_cast<int>(array.partitionable ? number << kMdpMinorShift : number);
    info.state = array.arrayState == "clean" ? 1 : 0;
    info.active_disks = ActiveDisks(array);
    info.working_disks = static_cast<int>(std::count_if(
        array.members.begin(), array.members.end(), [](const Member &m) { return !Faulty(m); }));
    info.failed_disks = static_cast<int>(array.members.size()) - info.working_disks;
    // Working members that are not active count as spares, including one being rebuilt. With one
    // member in sync, one spare and one faulty, working is 2, active 1, failed 1 and spare 1.
    info.spare_disks = info.working_disks - info.active_disks;
    info.layout = array.layout;
    info.chunk_size = array.chunkKB * 1024;
    *pInfo = info;
    return Finish(session, 0);
}

int Size(unsigned number, int fd, uint64_t *pBytes)
{
    Session session(false);
    Array array;
    if (Begin(session, number, kSize, array, false) != 0) {
        return Finish(session, -1);
    }
    // The size is asked of the open node and not computed from the array, so a loop node at this
    // path answers with its own size. That is why a running array is not required.
    return Finish(session, PlatDeviceSizeGet(fd, pBytes));
}

int SyncStatus(unsigned number, PLAT_MD_SYNC_STATUS *pStatus)
{
    Session session(false);
    Array array;
    if (Begin(session, number, kSyncStatus, array) != 0) {
        return Finish(session, -1);
    }
    if (!session.VendorCalls()) {
        errno = ENOTTY;
        return Finish(session, -1);
    }
    // With two steps, the first two calls answer them in turn and the third finds the sync over.
    // Calls that a fault knob fails, or that find the vendor calls absent, have returned already
    // and use up no step.
    if (session.Scripted(number)) {
        if (!array.steps.empty()) {
            SyncStep step = array.steps.front();
            array.steps.erase(array.steps.begin());
            array.syncRunning = true;
            array.sync = step;
            *pStatus = PLAT_MD_SYNC_STATUS{1, step.done, step.total};
            session.Put(array, true);
            return Finish(session, 0);
        }
        array.syncRunning = false;
        array.sync = SyncStep{};
        array.members = array.endMembers;
        array.arrayState = array.endArrayState;
        array.raid10Status = array.endRaid10Status;
        // Clearing the scripted flag ends the script, so later calls answer from the stored state
        // and do not apply the end members again.
        session.Put(array, false);
    }
    *pStatus = array.syncRunning ? PLAT_MD_SYNC_STATUS{1, array.sync.done, array.sync.total}
                                 : PLAT_MD_SYNC_STATUS{0, 0, 0};
    return Finish(session, 0);
}

int Raid10Status(unsigned number, int *pStatus)
{
    Session session(false);
    Array array;
    if (Begin(session, number, kRaid10Status, array) != 0) {
        return Finish(session, -1);
    }
    if (!session.VendorCalls()) {
        errno = ENOTTY;
        return Finish(session, -1);
    }
    *pStatus = array.raid10Status;
    return Finish(session, 0);
}

int Numbers(unsigned number, unsigned *pMajor, unsigned *pMinor)
{
    Session session(false);
    Array array;
    if (Begin(session, number, kNumbers, array, false) != 0) {
        return Finish(session, -1);
    }
    if (array.partitionable) {
        int mdp = MdpMajor();
        // Without an mdp driver in this kernel there is no major to report, so the call fails and
        // does not invent one.
        if (mdp < 0) {
            errno = ENXIO;
            return Finish(session, -1);
        }
        *pMajor = static_cast<unsigned>(mdp);
        *pMinor = number << kMdpMinorShift;
    } else {
        *pMajor = kMdMajor;
        *pMinor = number;
    }
    return Finish(session, 0);
}

int MdpMajor()
{
    std::istringstream lines(SimReadFile("/proc/devices"));
    // Character and block devices are listed in one file and their majors are separate number
    // spaces, so names count only after the block heading.
    bool block = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Block devices:") {
            block = true;
            continue;
        }
        std::istringstream words(line);
        int major = 0;
        std::string name;
        if (block && words >> major >> name && name == "mdp") {
            return major;
        }
    }
    return -1;
}

}  // namespace device

}  // namespace kest::mdsim
