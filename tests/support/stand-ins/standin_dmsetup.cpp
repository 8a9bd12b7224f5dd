// The dmsetup forms of the storage stand-in (standin_dmsetup.h).

#include "support/stand-ins/standin_dmsetup.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

// All state lives in files, because every dmsetup call is a process of its own. A device has
// <name>.table while it is held, <name>.inactive after a reload and <name>.suspended after a
// suspend; the log and counters beside them do not end in ".table", so the device listing passes
// over them.
constexpr const char *kStateDir = "/dev/.dmsetup";
constexpr const char *kTables = "/dev/.dmsetup/tables";
constexpr const char *kCallCount = "/dev/.dmsetup/calls";
constexpr const char *kFailAt = "/dev/.dmsetup/fail-at";
constexpr const char *kMapperDir = "/dev/mapper";

std::string Node(const std::string &name)
{
    return std::string(kMapperDir) + "/" + name;
}

// What the stand-in keeps of a device besides its node.
std::string StateOf(const std::string &name, const char *what)
{
    return std::string(kStateDir) + "/" + name + "." + what;
}

// A missing file counts as 0. The "0" put in front lets an empty file parse as 0 too, where
// std::stoul would throw; "012" still reads as decimal 12.
unsigned Number(const char *path)
{
    return Exists(path) ? static_cast<unsigned>(std::stoul("0" + ReadFile(path))) : 0;
}

// A name with a slash is never held, as it would lead to a path outside the state directory.
bool Held(const std::string &name)
{
    return name.find('/') == std::string::npos && Exists(StateOf(name, "table"));
}

// The sectors a table maps: its targets' lengths, or 0 for a table the
// kernel would refuse.
unsigned long long TableSectors(const std::string &table)
{
    unsigned long long total = 0;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        unsigned long long start = 0;
        unsigned long long length = 0;
        std::string target;
        // Each target must begin where the one before it ended. "0 2048 linear" followed by "2048
        // 1024 linear" gives 3072; a second line starting at 4096 gives 0, as does an empty table.
        if (!(fields >> start >> length >> target) || start != total || length == 0) {
            return 0;
        }
        total += length;
    }
    return total;
}

void Record(const std::string &verb, const std::string &name, const std::string &table)
{
    std::string text = table;
    // Trailing newlines go so that the record ends in exactly one; a table of several targets
    // still takes several lines in the log.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::string tables = Exists(kTables) ? ReadFile(kTables) : "";
    WriteFile(kTables, tables + verb + " " + name + ": " + text + "\n");
}

// The table on standard input, recorded; "" for one the kernel refuses.
std::string ReadTable(const std::string &verb, const std::string &name)
{
    std::string table((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Recorded before it is checked, so tests see refused tables as well. An accepted table has at
    // least one target, so "" can only mean refusal.
    Record(verb, name, table);
    if (TableSectors(table) == 0) {
        fprintf(stderr, "device-mapper: reload ioctl on %s failed: Invalid argument\n",
                name.c_str());
        return "";
    }
    return table;
}

int NotHeld(const std::string &verb, const std::string &name)
{
    fprintf(stderr, "device-mapper: %s ioctl on %s failed: No such device or address\n",
            verb.c_str(), name.c_str());
    return 1;
}

void MakeNode(const std::string &name, const std::string &table)
{
    std::string node = Node(name);
    WriteFile(node, "");
    // The length is set without writing data, which keeps the file sparse: 2048 sectors make
    // 1048576 bytes. The node must exist before truncate can size it.
    if (truncate(node.c_str(), static_cast<off_t>(TableSectors(table) * 512)) != 0) {
        perror(node.c_str());
    }
}

}  // namespace

std::vector<std::string> DmsetupTables()
{
    return FileLines(kTables);
}

std::vector<std::string> DmsetupDevices()
{
    std::vector<std::string> names;
    // Without a state directory no device was made and the list is empty. readdir gives no fixed
    // order, hence the sort.
    if (DIR *dir = opendir(kStateDir)) {
        while (const dirent *entry = readdir(dir)) {
            std::string file = entry->d_name;
            const std::string suffix = ".table";
            if (file.size() > suffix.size() &&
                file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(file.substr(0, file.size() - suffix.size()));
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void FailDmsetupCall(unsigned nth)
{
    // Stored as an absolute call number: after 3 counted calls, nth 1 writes 4. Setting it again
    // replaces the earlier choice.
    WriteFile(kFailAt, std::to_string(Number(kCallCount) + nth));
}

namespace standin {

bool DmsetupFails(int &status)
{
    // Every call counts, the failing one included, so a fault strikes once. Counting starts at 1,
    // so a missing fail-at file, read as 0, matches no call.
    unsigned call = Number(kCallCount) + 1;
    WriteFile(kCallCount, std::to_string(call));
    if (call != Number(kFailAt)) {
        return false;
    }
    fprintf(stderr, "device-mapper: ioctl failed: Input/output error\n");
    status = 1;
    return true;
}

// The fault check comes first in every form, before standard input is read or any device state
// changes, so a failed call leaves no table in the log. The caller must pass a name, as args[0] is
// taken unchecked.
int DmCreate(const Words &args)
{
    int failed = 0;
    if (DmsetupFails(failed)) {
        return failed;
    }
    const std::string &name = args[0];
    if (name.find('/') != std::string::npos || Held(name) || Exists(Node(name))) {
        // The table is read even though the call is refused, so that it still reaches the log.
        ReadTable("create", name);
        fprintf(stderr, "device-mapper: create ioctl on %s failed: Device or resource busy\n",
                name.c_str());
        return 1;
    }
    std::string table = ReadTable("create", name);
    if (table.empty()) {
        return 1;
    }
    WriteFile(StateOf(name, "table"), table);
    MakeNode(name, table);
    return 0;
}

int DmReload(const Words &args)
{
    int failed = 0;
    if (DmsetupFails(failed)) {
        return failed;
    }
    const std::string &name = args[0];
    if (!Held(name)) {
        ReadTable("reload", name);
        return NotHeld("reload", name);
    }
    std::string table = ReadTable("reload", name);
    if (table.empty()) {
        return 1;
    }
    // Only the inactive slot is written, and a second reload replaces it; the live table and the
    // node's length stay as they are until resume.
    WriteFile(StateOf(name, "inactive"), table);
    return 0;
}

int DmSuspend(const Words &args)
{
    int failed = 0;
    if (DmsetupFails(failed)) {
        return failed;
    }
    if (!Held(args[0])) {
        return NotHeld("suspend", args[0]);
    }
    WriteFile(StateOf(args[0], "suspended"), "");
    return 0;
}

// The inactive table, when one was loaded, becomes the live one.
int DmResume(const Words &args)
{
    int failed = 0;
    if (DmsetupFails(failed)) {
        return failed;
    }
    const std::string &name = args[0];
    if (!Held(name)) {
        return NotHeld("resume", name);
    }
    std::string inactive = StateOf(name, "inactive");
    // With nothing loaded, resume only clears the suspended mark and succeeds, even for a device
    // that was not suspended.
    if (Exists(inactive)) {
        std::string table = ReadFile(inactive);
        WriteFile(StateOf(name, "table"), table);
        MakeNode(name, table);
        // Dropped once it is live, so a later resume does not make the node anew.
        unlink(inactive.c_str());
    }
    unlink(StateOf(name, "suspended").c_str());
    return 0;
}

int DmRemove(const Words &args)
{
    int failed = 0;
    if (DmsetupFails(failed)) {
        return failed;
    }
    const std::string &name = args[0];
    struct stat node;
    // lstat looks at the node itself, so a symbolic link whose target is gone is still found and
    // removed.
    if (!Held(name) && name.find('/') == std::string::npos &&
        lstat(Node(name).c_str(), &node) == 0) {
        // A mapped device it did not make (a logical volume's): removed as
        // the kernel would.
        unlink(Node(name).c_str());
        return 0;
    }
    if (!Held(name)) {
        return NotHeld("remove", name);
    }
    // A device may lack the last two files; unlink's failure on them is ignored.
    for (const char *what : {"table", "inactive", "suspended"}) {
        unlink(StateOf(name, what).c_str());
    }
    unlink(Node(name).c_str());
    return 0;
}

}  // namespace standin

}  // namespace kest::test
