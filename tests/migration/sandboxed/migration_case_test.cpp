// Every case of tests/migration/fixtures (migration_case.h): its tree goes
// into the sandbox's root, the built updater walks it with the case's events,
// and after every walk the root holds the expected tree, and the log, the
// stand-ins' calls and the checks say what the case says.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_handles.h"
#include "migration_case.h"
#include "path_parts.h"
#include "program_run.h"
#include "qlib_lock.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/domain_tools.h"
#include "support/harness/file_tree.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/named_process.h"
#include "support/devices/net_devices.h"
#include "support/devices/scsi_host.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"
#include "support/appliance/zone_files.h"
#include "updt_report.h"

namespace kest::test {
namespace {

// Walks the updater over a root laid from a case and compares that root with what the case
// expects. The expected tree is a snapshot of the sandbox with the case's entries put over it, so
// it has to be taken before LayCaseRoot. UsrPaths picks which parts of /usr count, and ReadRoot
// reads both the snapshot and the result of a walk with that same choice. RunProgram starts the
// updater as well as the checks; they share one output and one error file, which the next run
// overwrites.
constexpr const char *kMarker = "/.kestsandbox";
constexpr const char *kVersionFile = "/.sandbox/migration-case/VERSION";
constexpr const char *kOutput = "/.sandbox/migration-case/output";
constexpr const char *kErrors = "/.sandbox/migration-case/errors";

// What the sandbox and the test put into the root besides the case's tree,
// and the updater's own report files, written by every run of it.
bool NeverCompared(const std::string &path)
{
    static const std::set<std::string> kSkipped = {
        "/proc",         "/dev",  "/sys", "/tmp/lock",
        "/.sandbox",     kMarker, "/usr", UPDT_PROGRESS_FILE,
        UPDT_HISTORY_LOG};
    // The share and account databases: caches that lookups build from their
    // source files.
    return kSkipped.count(path) != 0 || HostBound(path) || path.rfind("/tmp/.db.", 0) == 0;
}

bool Below(const std::string &path, const std::string &top)
{
    // The slash keeps names apart that merely start alike: /usr/kestrel is not below /usr/kest. A
    // top of "/" would match only itself.
    return path == top || path.rfind(top + "/", 0) == 0;
}

// Below /usr (the machine's own, under the sandbox's overlay) only
// /usr/kest and what the case names: its usr lines and the files, links and
// empty folders of its trees.
std::vector<std::string> UsrPaths(const MigrationCase &c, const FileTree &before,
                                  const FileTree &expected)
{
    std::set<std::string> paths = {"/usr/kest"};
    paths.insert(c.usr.begin(), c.usr.end());
    for (const FileTree *tree : {&before, &expected}) {
        for (auto it = tree->begin(); it != tree->end(); ++it) {
            auto next = std::next(it);
            // A folder followed by an entry below it is only the way to that entry. With /usr/lib
            // and /usr/lib/a.so in the tree, just the file goes in, and the rest of the machine's
            // /usr/lib stays out of the comparison.
            bool leaf = it->second.kind != TreeEntry::kDirectory || next == tree->end() ||
                        !Below(next->first, it->first);
            if (leaf && Below(it->first, "/usr") && !Below(it->first, "/usr/kest")) {
                paths.insert(it->first);
            }
        }
    }
    return std::vector<std::string>(paths.begin(), paths.end());
}

bool Compared(const std::string &path, const std::vector<std::string> &usrPaths)
{
    if (!Below(path, "/usr")) {
        return true;
    }
    for (const std::string &top : usrPaths) {
        if (Below(path, top)) {
            return true;
        }
    }
    return false;
}

FileTree ReadRoot(const std::vector<std::string> &usrPaths)
{
    FileTree tree = ReadFileTree("/", "", NeverCompared);
    for (const std::string &top : usrPaths) {
        struct stat st;
        // An absent path adds nothing, so a file that the walk should have made is missing from
        // the result. lstat looks at a link itself, even one that dangles or leads to a folder.
        if (lstat(top.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            FileTree below = ReadFileTree(top);
            tree.insert(below.begin(), below.end());
        }
        // The entry itself, read as its folder lists it.
        FileTree siblings = ReadFileTree(kest::base::PathFolder(top), "",
                                         [&](const std::string &path) { return path != top; });
        tree.insert(siblings.begin(), siblings.end());
    }
    return tree;
}

// The exit status (128 + signal when killed); the standard output in
// *output, the error output in *errors.
int RunProgram(const std::vector<std::string> &argv, std::string *output = nullptr,
               std::string *errors = nullptr)
{
    kest::core::UniqueFd errorsFd(open(kErrors, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!errorsFd.Valid()) {
        throw std::runtime_error(std::string("cannot create ") + kErrors);
    }
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kFile;
    options.outFile = kOutput;
    options.err = kest::core::RunOptions::Err::kFd;
    options.errFd = errorsFd.Get();
    // As at the appliance's boot: in "/", whatever zone this machine's user has.
    options.flags = kest::core::RunOptions::kNewSession;
    const char *zone = getenv("TZ");
    // A copy, since the pointer from getenv may not outlive unsetenv.
    const std::string savedZone = zone != nullptr ? zone : "";
    unsetenv("TZ");
    kest::core::RunEnding ending = kest::core::Run(argv, options);
    // Put back before the start is checked, so that the throw below leaves the test's own zone as
    // it was.
    if (zone != nullptr) {
        setenv("TZ", savedZone.c_str(), 1);
    }
    if (!ending.started) {
        throw std::runtime_error("cannot run " + argv[0] + ": " + strerror(ending.error));
    }
    if (output != nullptr) {
        *output = ReadFile(kOutput);
    }
    if (errors != nullptr) {
        *errors = ReadFile(kErrors);
    }
    return ending.Exited() ? ending.ExitCode() : 128 + WTERMSIG(ending.status);
}

// Takes the sandbox's marker away for a walk, and always brings it back.
class Unmarked {
public:
    // When the rename fails the constructor throws and the destructor does not run: there is no
    // moved marker to bring back.
    explicit Unmarked(bool active) : active_(active)
    {
        if (active_ && rename(kMarker, "/.sandbox/marker") != 0) {
            throw std::runtime_error("cannot move the sandbox marker");
        }
    }
    ~Unmarked()
    {
        if (active_) {
            rename("/.sandbox/marker", kMarker);
        }
    }
    Unmarked(const Unmarked &) = delete;
    Unmarked &operator=(const Unmarked &) = delete;

private:
    bool active_;
};

// The records have to be those of one walk, since the texts in absent and the list in ran are held
// against all of them.
void ExpectLog(const MigrationCase::Said &said, const std::vector<SyslogRecord> &records)
{
    for (const MigrationCase::Log &log : said.logs) {
        EXPECT_TRUE(kest::test::AnyLike(records, log.priority, log.text))
            << "no record at priority " << log.priority << ": " << log.text;
    }
    for (const std::string &text : said.absent) {
        for (const SyslogRecord &record : records) {
            EXPECT_EQ(record.text.find(text), std::string::npos) << "logged: " << record.text;
        }
    }
    // Given but empty means that no row may have run; not given means that the rows are not looked
    // at.
    if (said.ranGiven) {
        // Order and repeats count too: records for version 3100 and then 3202 give {"3100",
        // "3202"}, which must equal said.ran as it stands.
        std::vector<std::string> ran;
        for (const SyslogRecord &record : records) {
            std::vector<std::string> match;
            if (kest::test::FullMatch(record.text,
                                      "libconfigupdate:[0-9]+ update config for version: ([0-9]+)",
                                      &match)) {
                ran.push_back(match[1]);
            }
        }
        EXPECT_EQ(ran, said.ran) << "the rows of builds the driver ran";
    }
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

class MigrationCaseTest : public testing::TestWithParam<std::string> {};

// Works out the expected tree, lays the root, then walks as often as the case says. The root is
// not laid again between walks, so a second walk starts from what the first left and has to end in
// the same tree: a step that changes its own result again fails here.
TEST_P(MigrationCaseTest, WalksToTheExpectedTree)
{
    const MigrationCase c = ReadMigrationCase(GetParam());
    const FileTree before = CaseTree(c, "before");
    const FileTree expectedEntries = c.unchanged ? before : CaseTree(c, "expected");
    const std::vector<std::string> usrPaths = UsrPaths(c, before, expectedEntries);

    // What the sandbox has and the case does not name stays as it is.
    FileTree expected = ReadRoot(usrPaths);
    for (const auto &[path, entry] : expectedEntries) {
        // ReadRoot does not look for entries of /usr outside usrPaths; expected here, they would
        // count as missing after a walk.
        if (!Compared(path, usrPaths)) {
            continue;
        }
        auto found = expected.find(path);
        // A folder that both the sandbox and the case have keeps the sandbox's own entry, unless a
        // mode line names it for a tree other than "before". A mode for the before tree alone says
        // nothing about the end.
        if (found != expected.end() && found->second.kind == TreeEntry::kDirectory &&
            entry.kind == TreeEntry::kDirectory) {
            bool named = false;
            for (const MigrationCase::Mode &mode : c.modes) {
                named = named || (mode.path == path && mode.tree != "before");
            }
            if (!named) {
                continue;
            }
        }
        expected[path] = entry;
    }
    LayCaseRoot(c, before);
    if (c.domainTools) {
        InstallDomainTools(DomainFixture());
    }
    if (!c.eboxes.empty()) {
        BiosDeviceCreate(1);
    }
    for (const MigrationCase::EBox &ebox : c.eboxes) {
        ChipInfo chip;
        chip.unique = ebox.unique;
        chip.disks = ebox.disks;
        ScsiHostAdd(ebox.host, ChipInfoLines(chip));
    }
    // What the harness puts in the root for the walks is no part of the tree.
    std::set<std::string> installed;
    if (c.domainTools) {
        for (const std::string &path : DomainToolPaths()) {
            installed.insert(path);
        }
    }
    std::unique_ptr<NamedProcess> crond;
    if (c.crond) {
        // The pid file arises after the snapshot, so it is taken out of each result. The process
        // lives through all the walks, as crond is destroyed only at the end of the test.
        installed.insert("/var/run/crond.pid");
        crond = std::make_unique<NamedProcess>("/usr/sbin/crond", std::vector<std::string>{},
                                               "/var/run/crond.pid");
    }
    WriteFile(kVersionFile, ReadFile(c.dir + "/VERSION"));

    for (size_t walk = 0; walk < c.walks.size(); ++walk) {
        SCOPED_TRACE("walk " + std::to_string(walk + 1));
        const MigrationCase::Said said = c.ForWalk(walk);
        // The log and the calls grow over the whole test. With 5 records before the walk and 8
        // after it, erasing the first 5 leaves the walk's own 3.
        const size_t logged = SyslogRecords().size();
        const size_t called = StandInCalls().size();
        std::vector<int> statuses;
        {
            // This block ends before anything is compared: the held locks go first, then the
            // marker comes back, so the checks below run with the sandbox marked and the locks
            // released.
            Unmarked unmarked(c.unmarked);
            std::vector<std::unique_ptr<LockHolder>> held;
            if (!c.heldLocks.empty()) {
                ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
            }
            for (const std::string &lock : c.heldLocks) {
                held.push_back(std::make_unique<LockHolder>(lock, LOCK_EX));
            }
            // The updater waits out the held locks without real pauses.
            const char *updater = held.empty() ? UPDATER_PROGRAM : UPDATER_NO_PAUSE_PROGRAM;
            for (const std::string &event : c.walks[walk].events) {
                statuses.push_back(RunProgram({updater, "-c", event, "-p", kVersionFile}));
            }
        }
        // Without statuses in the case each event must exit with 0; three events then expect {0,
        // 0, 0}.
        EXPECT_EQ(statuses,
                  said.statusesGiven ? said.statuses : std::vector<int>(statuses.size(), 0))
            << "exit statuses of the events";

        std::vector<SyslogRecord> records = SyslogRecords();
        records.erase(records.begin(), records.begin() + static_cast<long>(logged));
        ExpectLog(said, records);

        if (!c.standIns.empty() || said.callsGiven) {
            std::vector<std::string> calls = StandInCalls();
            calls.erase(calls.begin(), calls.begin() + static_cast<long>(called));
            EXPECT_EQ(Joined(calls), Joined(said.calls)) << "the stand-ins' calls";
        }

        if (crond) {
            // A HUP sent while the last is still pending is delivered once.
            const std::vector<std::string> signals = crond->TakeSignals();
            // With 3 sent, 1 to 3 may arrive; with none sent, a single one is an error.
            const size_t sent = static_cast<size_t>(said.hups);
            const size_t least = sent == 0 ? 0 : 1;
            EXPECT_TRUE(signals.size() >= least && signals.size() <= sent)
                << "crond got " << Joined(signals) << ", " << sent << " HUPs sent";
            EXPECT_TRUE(std::all_of(signals.begin(), signals.end(),
                                    [](const std::string &name) { return name == "HUP"; }))
                << "the signals crond got: " << Joined(signals);
        }

        FileTree actual = ReadRoot(usrPaths);
        for (const std::string &path : installed) {
            actual.erase(path);
        }
        std::vector<std::string> differences = CompareFileTrees(expected, actual);
        EXPECT_TRUE(differences.empty()) << Joined(differences);

        // Run after the root has been read, so that what a check leaves behind cannot alter this
        // walk's comparison.
        for (const MigrationCase::Check &check : c.checks) {
            std::string output;
            std::string errors;
            EXPECT_EQ(RunProgram(check.argv, &output, &errors), 0)
                << Joined(check.argv) << output << errors;
            if (check.hasOutput) {
                EXPECT_EQ(output, check.output + "\n") << Joined(check.argv);
            }
        }
    }
}

// gtest takes only letters, digits and underscores here, so "full-3100" becomes "full_3100". Names
// that differ in other characters alone would collide, and gtest refuses duplicates.
std::string CaseTestName(const testing::TestParamInfo<std::string> &info)
{
    std::string name = info.param;
    for (char &ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MigrationCaseTest, testing::ValuesIn(MigrationCaseNames()),
                         CaseTestName);

}  // namespace
}  // namespace kest::test
