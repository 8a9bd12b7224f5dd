// The next boot after the sample upgrade: the configuration migration's
// walks as the system's start runs them, with what each one logged and
// changed in the appliance's tree.

#include "tools.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <regex>
#include <set>

#include "sandbox/run_program.h"
#include "migration/migration_rows.h"
#include "migration_config_update.h"
#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/harness/file_tree.h"
#include "support/harness/syslog_capture.h"
#include "updt_report.h"

namespace kest::tools {

namespace {

using namespace kest::test;

// The boot unpacks the new root over the old one: the version file of the
// system the settings come from is kept aside first.
constexpr const char *kPreviousVersion = "/.sandbox/previous-system/VERSION";

// The events in the order the system's start reaches them: the spaces are
// assembled before the hardware daemon, the network and the services start.
struct BootEvent {
    const char *name;
    CONFIG_UPDATE_EVENT code;
};
const std::vector<BootEvent> kBootEvents = {
    {"before_space_assemble", CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
    {"before_scemd_start", CONFIG_UPDATE_BEFORE_SCEMD_START},
    {"before_network_start", CONFIG_UPDATE_BEFORE_NETWORK_START},
    {"before_service_start", CONFIG_UPDATE_BEFORE_SERVICE_START},
};

// Each change shows at most this many lines gone and come.
constexpr size_t kLinesShown = 2;
// And a walk at most this many changed entries.
constexpr size_t kEntriesShown = 8;

bool Below(const std::string &path, const std::string &top)
{
    return path == top || path.rfind(top + "/", 0) == 0;
}

// Below /usr, the machine's own under the sandbox's overlay: only /usr/kest
// and the entries the settings tree puts there.
std::vector<std::string> UsrPaths(const std::string &configuration)
{
    std::vector<std::string> paths = {"/usr/kest"};
    const FileTree tree = ReadFileTree(configuration, "/");
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        auto next = std::next(it);
        bool leaf = it->second.kind != TreeEntry::kDirectory || next == tree.end() ||
                    !Below(next->first, it->first);
        if (leaf && Below(it->first, "/usr")) {
            paths.push_back(it->first);
        }
    }
    return paths;
}

// What is no setting of the appliance: the sandbox's own, the sources bound
// into it, the machine's /usr but `usr`, and the report files every run of
// the updater writes.
bool NoSetting(const std::string &path, const std::vector<std::string> &usr)
{
    // /tmp holds the running system's state (markers, live databases), no
    // setting carried forward.
    static const std::set<std::string> kSkipped = {
        "/proc", "/dev", "/sys", "/.sandbox", "/.kestsandbox", "/tmp", UPDT_HISTORY_LOG};
    if (kSkipped.count(path) != 0 || HostBound(path)) {
        return true;
    }
    if (!Below(path, "/usr")) {
        return false;
    }
    // Kept: what lies below a kept path, and the folders on the way to one.
    return std::none_of(usr.begin(), usr.end(), [&](const std::string &kept) {
        return Below(path, kept) || Below(kept, path);
    });
}

// The lines of `from` that `to` does not have, in order.
std::vector<std::string> Missing(const std::vector<std::string> &from,
                                 const std::vector<std::string> &to)
{
    std::multiset<std::string> left(to.begin(), to.end());
    std::vector<std::string> missing;
    for (const std::string &line : from) {
        auto found = left.find(line);
        if (found == left.end()) {
            missing.push_back(line);
        } else {
            left.erase(found);
        }
    }
    return missing;
}

void PrintLines(const char *mark, const std::vector<std::string> &lines)
{
    for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) {
        printf("        %s %s\n", mark, lines[i].c_str());
    }
    if (lines.size() > kLinesShown) {
        printf("        %s (%zu more)\n", mark, lines.size() - kLinesShown);
    }
}

bool Binary(const std::string &bytes)
{
    return bytes.find('\0') != std::string::npos;
}

void PrintChange(const std::string &path, const TreeEntry *before, const TreeEntry *after)
{
    const TreeEntry &shown = after != nullptr ? *after : *before;
    const std::string name = path + (shown.kind == TreeEntry::kDirectory ? "/" : "");
    if (before == nullptr || after == nullptr) {
        printf("    %s %s\n", name.c_str(), before == nullptr ? "(new)" : "(removed)");
        return;
    }
    if (before->kind != after->kind || before->kind == TreeEntry::kLink) {
        printf("    %s (replaced)\n", name.c_str());
        return;
    }
    if (before->mode != after->mode) {
        printf("    %s (mode %04o -> %04o)\n", name.c_str(), before->mode, after->mode);
    }
    if (before->content == after->content) {
        return;
    }
    if (Binary(before->content) || Binary(after->content)) {
        printf("    %s (%zu -> %zu bytes)\n", name.c_str(), before->content.size(),
               after->content.size());
        return;
    }
    const std::vector<std::string> old = TextLines(before->content);
    const std::vector<std::string> now = TextLines(after->content);
    printf("    %s\n", name.c_str());
    PrintLines("-", Missing(old, now));
    PrintLines("+", Missing(now, old));
}

// A new entry inside a new folder shows as the folder alone.
bool InsideNew(const std::string &path, const FileTree &before, const FileTree &after)
{
    for (std::string parent = base::PathFolder(path); parent != "/" && parent != ".";
         parent = base::PathFolder(parent)) {
        if (!before.count(parent) && after.count(parent)) {
            return true;
        }
        if (!after.count(parent) && before.count(parent)) {
            return true;
        }
    }
    return false;
}

bool Same(const TreeEntry &a, const TreeEntry &b)
{
    return a.kind == b.kind && a.mode == b.mode && a.content == b.content;
}

void PrintChanges(const FileTree &before, const FileTree &after)
{
    std::set<std::string> paths;
    for (const FileTree *tree : {&before, &after}) {
        for (const auto &[path, entry] : *tree) {
            paths.insert(path);
        }
    }
    std::vector<std::string> changed;
    for (const std::string &path : paths) {
        auto old = before.find(path);
        auto now = after.find(path);
        bool both = old != before.end() && now != after.end();
        if ((both && Same(old->second, now->second)) || (!both && InsideNew(path, before, after))) {
            continue;
        }
        changed.push_back(path);
    }
    if (changed.empty()) {
        printf("  settings changed: nothing\n");
        return;
    }
    printf("  settings changed:\n");
    for (size_t i = 0; i < changed.size() && i < kEntriesShown; ++i) {
        auto old = before.find(changed[i]);
        auto now = after.find(changed[i]);
        PrintChange(changed[i], old == before.end() ? nullptr : &old->second,
                    now == after.end() ? nullptr : &now->second);
    }
    if (changed.size() > kEntriesShown) {
        printf("    (%zu more)\n", changed.size() - kEntriesShown);
    }
}

// Items after a heading, separated by commas, cut into lines that fit.
void PrintList(const std::string &heading, const std::vector<std::string> &items)
{
    std::string line = "  " + heading + ":";
    if (items.empty()) {
        line += " none";
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (line.size() + item.size() + 1 > 96) {
            printf("%s\n", line.c_str());
            line = "   ";
        }
        line += " " + item;
    }
    printf("%s\n", line.c_str());
}

// The steps a walk ran, by name: the rows of the version table newer than
// the previous build, as the driver logs them one by one, and the rows of
// both tables that run at every walk of the event; then what the steps said.
void PrintSteps(const std::vector<SyslogRecord> &records, CONFIG_UPDATE_EVENT code,
                const std::string &previousBuild)
{
    static const std::regex kRow("libconfigupdate:[0-9]+ update config for version: ([0-9]+)");
    static const std::regex kDriver("libconfigupdate:[0-9]+ (.*)");
    static const std::regex kStep("[a-z_]+:[0-9]+ \\[([A-Za-z]+)\\] (.*)");
    const std::vector<Row> &versionRows = kMigrationRows1;
    size_t next = 0;
    std::vector<std::string> newer;
    std::vector<std::string> said;
    for (const SyslogRecord &record : records) {
        std::string text = record.text;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        std::smatch match;
        if (std::regex_match(text, match, kRow)) {
            const uint32_t build = static_cast<uint32_t>(std::stoul(match[1]));
            while (next < versionRows.size() &&
                   (versionRows[next].build != build || versionRows[next].event != code)) {
                ++next;
            }
            if (next < versionRows.size()) {
                newer.push_back(std::string(versionRows[next++].name) + " (" + match[1].str() +
                                ")");
            }
        } else if (std::regex_match(text, match, kStep)) {
            said.push_back(match[1].str() + ": " + match[2].str());
        } else if (std::regex_match(text, match, kDriver) &&
                   match[1].str().rfind("Original info", 0) != 0) {
            said.push_back(match[1]);
        }
    }
    std::vector<std::string> always;
    for (const std::vector<Row> *rows : {&kMigrationRows1, &kMigrationRows2}) {
        for (const Row &row : *rows) {
            if (row.build == 0 && row.event == code) {
                always.push_back(row.name);
            }
        }
    }
    // The driver runs the rows of the previous build itself too.
    PrintList("steps of build " + previousBuild + " and later", newer);
    PrintList("steps of every boot", always);
    for (const std::string &line : said) {
        printf("    %s\n", line.c_str());
    }
}

}  // namespace

int NextBoot(const std::string &updater, const std::string &configuration)
{
    const std::string previousBuild = SettingValue("/etc.defaults/VERSION", "buildnumber");
    printf("\n--- the next boot: the configuration carried forward from build %s\n",
           previousBuild.c_str());
    WriteFile(kPreviousVersion, ReadFile("/etc.defaults/VERSION"));
    // The boot's programs run without a time zone of the caller's.
    unsetenv("TZ");
    const std::vector<std::string> usr = UsrPaths(configuration);
    auto settings = [&] {
        return ReadFileTree("/", "", [&](const std::string &path) { return NoSetting(path, usr); });
    };
    int failed = 0;
    int firstFailure = 0;
    for (const BootEvent &event : kBootEvents) {
        const FileTree before = settings();
        const size_t logged = SyslogRecords().size();
        const int status = sandbox::RunProgram({updater, "-c", event.name, "-p", kPreviousVersion});
        std::vector<SyslogRecord> records = SyslogRecords();
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(logged));
        printf("\n  $ updater -c %s -p %s\n  exit status %d\n", event.name, kPreviousVersion,
               status);
        PrintSteps(records, event.code, previousBuild);
        PrintChanges(before, settings());
        if (status != 0 && failed++ == 0) {
            firstFailure = status;
        }
    }
    printf("\n");
    if (failed != 0) {
        printf("  %d of %zu walks failed\n\n", failed, kBootEvents.size());
    }
    return firstFailure;
}

}  // namespace kest::tools
