// The scale benchmark: the task list (and its records alone), the crontab
// sync, a task's creation and the share database build of a business
// appliance, each beside its floor (the file work it cannot avoid) in one
// sandbox, each going first in turn, at two sizes; a share's move to another
// volume; and the first migration walk of a large tree beside cp -a.

#include "tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backends/backend_kestschedule.h"
#include "kest_group.h"
#include "kest_schedule.h"
#include "kest_share.h"
#include "kest_user.h"
#include "kestsched.h"
#include "migration/sandboxed/migration_case.h"
#include "path_parts.h"
#include "program_run.h"
#include "scale_accounts.h"
#include "scale_rows.h"
#include "scale_share_changes.h"
#include "scale_share_moves.h"
#include "qlib_szhash.h"
#include "sandbox/mounts.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"

namespace kest::tools {

namespace {

using namespace kest::test;

// --- tasks ---

const std::string kCrontabHead = "SHELL=/bin/sh\n0\t4\t*\t*\t*\troot\t/usr/bin/other\n";

std::string TaskFile(int count)
{
    KEST_SCHED_TASK *task = KESTSchedTaskAlloc();
    Check(task != nullptr && kestschedule_get_default(task) == 0, "a default task");
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    std::string text;
    for (int id = 1; id <= count; ++id) {
        task->id = id;
        snprintf(task->szName, sizeof task->szName, "Task %d", id);
        snprintf(task->szCmd, sizeof task->szCmd, "/usr/bin/backup --job %d", id);
        task->type = KEST_SCHED_TYPE_DAILY;
        task->state = KEST_SCHED_STATE_ENABLED;
        task->runHour = static_cast<uint32_t>(id % 24);
        task->runMin = static_cast<uint32_t>(id % 60);
        QLIBCSzHashClear(hash);
        Check(KESTSchedTaskConvertToHash(&hash, task) == 0, "a task's pairs");
        text += "[" + std::to_string(id) + "]\n";
        for (int slot = 0; slot < QLIBCSzHashSlotCount(hash); ++slot) {
            if (QLIBCSzHashSlotKey(hash, slot) != nullptr) {
                text += std::string(QLIBCSzHashSlotKey(hash, slot)) + "=" +
                        QLIBCSzHashSlotValue(hash, slot) + "\n";
            }
        }
    }
    QLIBCSzHashFree(hash);
    KESTSchedTaskFree(task);
    return text;
}

void TaskRows(int count, int rounds, std::vector<Row> &rows)
{
    const std::string tasks = TaskFile(count);
    WriteFile(KEST_SCHED_TASKS_PERSISTENT, tasks);
    WriteFile(KEST_SCHED_TASKS_WORKING, tasks);
    WriteFile(KEST_SCHEDULE_CRONTAB, kCrontabHead);
    Check(kestschedule_sync() == 0, "the first sync");
    const std::string crontab = Slurp(KEST_SCHEDULE_CRONTAB);
    const std::string size = std::to_string(count) + " tasks";

    rows.push_back(Measure(
        "task list", size, rounds,
        [] {
            KEST_SCHED_TASK *list = nullptr;
            Check(kestschedule_list(&list, nullptr) >= 0, "the list");
            KESTSchedTaskListFree(&list);
        },
        [] { Split(Slurp(KEST_SCHED_TASKS_WORKING)); }));
    // What the list cannot do without: a zeroed record of the stored layout
    // for each task, freed as a list is.
    rows.push_back(Measure(
        "task records alone", size, rounds,
        [count] {
            // The oldest first, as the list links them.
            KEST_SCHED_TASK *list = nullptr;
            KEST_SCHED_TASK **end = &list;
            for (int i = 0; i < count; ++i) {
                auto *task = static_cast<KEST_SCHED_TASK *>(calloc(1, sizeof(KEST_SCHED_TASK)));
                Check(task != nullptr, "a record");
                *end = task;
                end = &task->next;
            }
            KESTSchedTaskListFree(&list);
        },
        [] { Split(Slurp(KEST_SCHED_TASKS_WORKING)); }));
    rows.push_back(Measure(
        "crontab sync", size, rounds, [] { Check(kestschedule_sync() == 0, "the sync"); },
        [&] {
            Split(Slurp(KEST_SCHED_TASKS_WORKING));
            Slurp(KEST_SCHEDULE_CRONTAB);
            Spill(KEST_SCHEDULE_CRONTAB, crontab);
        }));
    rows.push_back(Measure(
        "create one task", size, rounds,
        [] {
            KEST_SCHED_TASK *task = KESTSchedTaskAlloc();
            Check(task != nullptr && kestschedule_get_default(task) == 0, "a default task");
            snprintf(task->szCmd, sizeof task->szCmd, "/usr/bin/backup --job new");
            Check(kestschedule_create(task) == 0, "the create");
            KESTSchedTaskFree(task);
        },
        [&] {
            std::string text = Slurp(KEST_SCHED_TASKS_WORKING) + "[0]\nname=new\n";
            Spill(KEST_SCHED_TASKS_PERSISTENT, text);
            Spill(KEST_SCHED_TASKS_WORKING, text);
            Spill(KEST_SCHEDULE_CRONTAB, crontab);
        },
        [&] {
            WriteFile(KEST_SCHED_TASKS_PERSISTENT, tasks);
            WriteFile(KEST_SCHED_TASKS_WORKING, tasks);
            WriteFile(KEST_SCHEDULE_CRONTAB, crontab);
        }));
}

// --- the share database ---

void WriteAccounts(int users, bool build = true)
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:*:18000:0:99999:7:::\n";
    std::string members;
    for (int i = 1; i <= users; ++i) {
        const std::string name = "user" + std::to_string(i);
        passwd += name + ":x:" + std::to_string(1025 + i) + ":100::/var/services/homes/" + name +
                  ":/sbin/nologin\n";
        shadow += name + ":*:18000:0:99999:7:::\n";
        members += (i > 1 ? "," : "") + name;
    }
    WriteFile("/etc/passwd", passwd);
    WriteFile("/etc/shadow", shadow, 0600);
    WriteFile("/etc/group", "#$_@GID__INDEX@_$70000$\nusers:x:100:" + members +
                                "\nstaff:x:1000:user1\nnogroup:x:65534:\n");
    WriteFile("/etc/group_desc", "users:Every user\nstaff:The staff\n");
    WriteFile("/etc/kestuser.conf", "#$_@UID__INDEX@_$" + std::to_string(1026 + users) + "$\n");
    WriteFile("/etc/kestappprivilege.conf", "");
    WriteFile("/usr/kest/etc/private/smbpasswd", "", 0600);
    if (!build) {
        return;
    }
    // The account databases are built here, not in what is measured.
    KEST_GROUP_DB *groups = KESTGroupDBOpenDefault();
    KEST_USER_DB *accounts = KESTUserDBOpenDefault();
    Check(groups != nullptr && accounts != nullptr, "the account databases");
    KESTGroupDBClose(groups);
    KESTUserDBClose(accounts);
}

// Share sections of a business appliance as the share writer leaves them
// (with the "guest ok" and "writeable" pair of its access type): each its
// own writer, some readers and one group; or every share for the group alone.
std::string SmbConf(int shares, bool groupOnly)
{
    std::string text = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n";
    for (int i = 1; i <= shares; ++i) {
        const std::string name = "share" + std::to_string(i);
        text += "[" + name + "]\n\tpath = /volume1/" + name + "\n\tcomment = Share " +
                std::to_string(i) + "\n\tbrowseable = yes\n\tguest ok = no\n\twriteable = no\n";
        if (groupOnly) {
            text += "\twrite list = @users\n";
        } else {
            text += "\twrite list = user" + std::to_string(i % 90 + 1) +
                    ",@staff\n\tread list = user" + std::to_string((i + 7) % 90 + 1) + ",user" +
                    std::to_string((i + 13) % 90 + 1) + "\n\tinvalid users = nobody\n";
        }
    }
    return text;
}

void ShareRow(const std::string &operation, const std::string &size, int rounds,
              std::vector<Row> &rows)
{
    Check(KESTShareDBRebuild() == 0, "the first share database build");
    struct stat st = {};
    Check(stat(KEST_SHARE_DB_PATH, &st) == 0, "the share database");
    const std::string database(static_cast<size_t>(st.st_size), 'd');
    rows.push_back(Measure(
        operation, size, rounds,
        [] { Check(KESTShareDBRebuild() == 0, "the share database build"); },
        [&] {
            Slurp(KEST_SMB_CONF);
            Spill("/tmp/.db.floor", database);
        }));
}

void ShareRows(const std::vector<int> &shareCounts, const std::vector<int> &userCounts, int rounds,
               std::vector<Row> &rows)
{
    WriteSettings("/etc.defaults/kestinfo.conf", {{"maxdisks", "4"}});
    WriteFile("/etc/kestinfo.conf", "");
    WriteAccounts(100);
    for (int shares : shareCounts) {
        WriteFile(KEST_SMB_CONF, SmbConf(shares, false));
        ShareRow("share database build", std::to_string(shares) + " shares", rounds, rows);
    }
    // As a business appliance has them: the lists cleaned against a large user set.
    WriteAccounts(30000);
    for (int shares : shareCounts) {
        WriteFile(KEST_SMB_CONF, SmbConf(shares, false));
        ShareRow("share database build, 30000 users", std::to_string(shares) + " shares", rounds,
                 rows);
    }
    for (int users : userCounts) {
        WriteAccounts(users);
        WriteFile(KEST_SMB_CONF, SmbConf(1000, true));
        ShareRow("1000 shares listing @users", std::to_string(users) + " users", rounds, rows);
    }
}

// --- the first migration walk ---

void Run(const std::vector<std::string> &argv)
{
    Check(sandbox::RunProgram(argv) == 0, argv[0] + " " + argv[1]);
}

bool Below(const std::string &path, const std::string &top)
{
    return path == top || path.rfind(top + "/", 0) == 0;
}

// What the walk may change and a reset puts back, as whole trees: the top
// folders of the case's trees; below /usr (the machine's own, under the
// sandbox's overlay) and /tmp (the sandbox's locks) only what the root
// lacks before the case goes in, and /usr/kest whole.
std::vector<std::string> TreeRoots(const MigrationCase &c,
                                   const std::vector<const FileTree *> &trees)
{
    std::set<std::string> roots = {"/usr/kest", "/volume1"};
    auto add = [&](const std::string &path) {
        if (Below(path, "/usr/kest")) {
            return;
        }
        if (!Below(path, "/usr") && !Below(path, "/tmp")) {
            roots.insert(path.substr(0, path.find('/', 1)));
            return;
        }
        struct stat st = {};
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return;  // on the way to what the case puts there
        }
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string prefix = path.substr(0, slash);
            if (access(prefix.c_str(), F_OK) != 0 || slash == std::string::npos) {
                roots.insert(prefix);
                return;
            }
        }
    };
    for (const FileTree *tree : trees) {
        for (const auto &entry : *tree) {
            add(entry.first);
        }
    }
    for (const std::string &path : c.usr) {
        add(path);
    }
    // A root inside another goes with it.
    std::vector<std::string> outer;
    for (const std::string &root : roots) {
        if (outer.empty() || !Below(root, outer.back())) {
            outer.push_back(root);
        }
    }
    return outer;
}

// The roots that `from` has; one the walk makes is only removed.
void CopyRoots(const std::vector<std::string> &roots, const std::string &from,
               const std::string &to)
{
    for (const std::string &root : roots) {
        struct stat st = {};
        if (lstat((from + root).c_str(), &st) != 0) {
            continue;
        }
        const std::string target = to + root;
        sandbox::MakeDirs(base::PathFolder(target));
        Run({"/bin/cp", "-a", from + root, target});
    }
}

void RemoveRoots(const std::vector<std::string> &roots, const std::string &under)
{
    for (const std::string &root : roots) {
        Run({"/bin/rm", "-rf", under + root});
    }
}

// The case's tree in the root with what its walks need (as the migration
// cases' test puts it there), at a business appliance's size.
Row MigrationRow(const std::string &updater, const std::string &caseDir, int rounds)
{
    const MigrationCase c = ReadMigrationCase(base::PathName(caseDir));
    const FileTree before = CaseTree(c, "before");
    const FileTree expected = CaseTree(c, "expected");
    const std::vector<std::string> roots = TreeRoots(c, {&before, &expected});
    LayCaseRoot(c, before);
    std::unique_ptr<NamedProcess> crond;
    if (c.crond) {
        crond = std::make_unique<NamedProcess>("/usr/sbin/crond", std::vector<std::string>{},
                                               "/var/run/crond.pid");
    }

    // A business appliance's size: shares with their folders, users, tasks.
    std::string conf = ReadFile(KEST_SMB_CONF);
    for (int i = 1; i <= 1000; ++i) {
        const std::string name = "share" + std::to_string(i);
        conf += "[" + name + "]\n\tpath = /volume1/" + name + "\n\tcomment = Share " +
                std::to_string(i) + "\n\twrite list = user" + std::to_string(i) + ",@users\n";
        sandbox::MakeDirs("/volume1/" + name);
    }
    WriteFile(KEST_SMB_CONF, conf);
    WriteAccounts(10000, false);
    std::string crontab = ReadFile(KEST_SCHEDULE_CRONTAB);
    for (int i = 1; i <= 1000; ++i) {
        crontab += std::to_string(i % 60) + "\t" + std::to_string(i % 24) +
                   "\t*\t*\t*\troot\t/usr/bin/job " + std::to_string(i) + "\n";
    }
    WriteFile(KEST_SCHEDULE_CRONTAB, crontab);
    WriteFile("/.scale/VERSION", ReadFile(c.dir + "/VERSION"));
    CopyRoots(roots, "", "/.scale/tree");

    int status = 0;
    Row row = Measure(
        "first migration walk", "1000 shares", rounds,
        [&] {
            status = RunMeasured({updater, "-c", "all", "-p", "/.scale/VERSION"}).status;
        },
        [&] { CopyRoots(roots, "", "/.scale/copy"); },
        [&] {
            RemoveRoots(roots, "/.scale/copy");
            RemoveRoots(roots, "");
            CopyRoots(roots, "/.scale/tree", "");
            // The account and share databases are caches in /tmp, gone at boot.
            Run({"/bin/sh", "-c", "rm -rf /tmp/.db.*"});
        });
    printf("  (the walk's exit status: %d)\n", status);
    return row;
}

void Print(const std::vector<Row> &rows)
{
    printf(
        "\nBest / median (ms); ratio = operation / floor (best); growth = best over the size "
        "before:\n%-28s %-13s %21s %19s %8s %8s\n",
        "operation", "size", "operation", "floor", "ratio", "growth");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        std::string growth = "";
        if (i > 0 && rows[i - 1].operation == r.operation) {
            char text[32];
            snprintf(text, sizeof text, "%.2f", r.op.Best() / rows[i - 1].op.Best());
            growth = text;
        }
        printf("%-28s %-13s %9.3f / %9.3f %8.3f / %8.3f %8.1f %8s\n", r.operation.c_str(),
               r.size.c_str(), r.op.Best() * 1e3, r.op.Median() * 1e3, r.floor.Best() * 1e3,
               r.floor.Median() * 1e3, r.op.Best() / r.floor.Best(), growth.c_str());
    }
}

}  // namespace

int Scale(const std::string &updater, const std::string &caseDir, int rounds,
          const std::string &only)
{
    auto wanted = [&](const std::string &group) {
        return ("," + only + ",").find("," + group + ",") != std::string::npos;
    };
    printf(
        "Scale of a business appliance; %d rounds each, the operation and its floor in turn "
        "first.\n",
        rounds);
    std::vector<Row> rows;
    if (wanted("tasks")) {
        for (int count : {100, 1000}) {
            TaskRows(count, rounds, rows);
        }
    }
    if (wanted("shares")) {
        ShareRows({1000, 3000}, {100, 10000}, rounds, rows);
    }
    if (wanted("accounts")) {
        AccountRows({1000, 10000, 30000}, {3000, 10000, 30000}, rounds, rows);
    }
    if (wanted("share-changes")) {
        ShareChangeRows({300, 1000, 3000}, rounds, rows);
    }
    if (wanted("share-moves")) {
        ShareMoveRows(rounds, rows);
    }
    if (wanted("walk")) {
        try {
            rows.push_back(MigrationRow(updater, caseDir, rounds));
        } catch (const std::exception &error) {
            printf("  first migration walk not measured: %s\n", error.what());
        }
    }
    // Grouped by operation, the sizes in order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.operation < b.operation; });
    Print(rows);
    return 0;
}

}  // namespace kest::tools
